/*
 * Puts TTextDialog's Tab handling in front of the common message box's event filter, which sees
 * just the events that handling leaves.
 */
#include "player/TTextMessageBox.h"

#include "player/TTextDialog.h"

TTextMessageBox::TTextMessageBox(int buttons, const QString& title, const QString& text, const QPixmap& icon,
                                 QWidget* parent)
    : TMessageBox(buttons, title, text, icon, parent)
{
}

bool TTextMessageBox::eventFilter(QObject* watched, QEvent* event)
{
    if (TTextDialog::FocusNextOnTab(this, event))
        return true;
    return TMessageBox::eventFilter(watched, event);
}
