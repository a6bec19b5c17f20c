#pragma once

#include "widgets/TMessageBox.h"

// The text viewer's message box: the common message box under the viewer's name, with the
// dialog's Tab filter. Its static shortcuts (Information, Question, …) are the common box's.
class TTextMessageBox : public TMessageBox
{
    Q_OBJECT
public:
    TTextMessageBox(int buttons, const QString& title, const QString& text, const QPixmap& icon,
                    QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
