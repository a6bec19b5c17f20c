#pragma once

#include <QDialog>

// Small frameless bubble that confirms success (kind 0) or failure (any other kind). It
// closes itself two seconds after it is shown, or at once on a mouse release anywhere on it;
// keys neither close nor confirm it.
class TBubbleDialog : public QDialog
{
    Q_OBJECT
public:
    TBubbleDialog(int kind, const QString& text, QWidget* parent = nullptr);

    // Run a bubble modally; answer QDialog's exec value.
    static int ShowSuccess(const QString& text, QWidget* parent = nullptr);
    static int ShowFailure(const QString& text, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
