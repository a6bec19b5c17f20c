#pragma once

#include "widgets/TPdfDialog.h"

// The text viewer's frameless dialog: the common frameless dialog under the viewer's names,
// with Tab in a watched object moving the focus on to the next child.
class TTextDialog : public TPdfDialog
{
    Q_OBJECT
public:
    explicit TTextDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void SetMovable(bool movable) { SetHitTestEnabled(movable); }
    void HideHeadBar() { HideTitleBar(); }
    void SetContentMargins(int left, int top, int right, int bottom) { SetContentsMargins(left, top, right, bottom); }

    // Moves the focus on for a Tab key press in watched; false for every other event.
    static bool FocusNextOnTab(QWidget* dialog, QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
