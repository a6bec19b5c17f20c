/*
 * Turns a Tab key press seen by the event filter into a focus move along the focus chain; the
 * helper is static so that TTextMessageBox, which is no TTextDialog, can share it.
 */
#include "player/TTextDialog.h"

#include <QKeyEvent>

TTextDialog::TTextDialog(QWidget* parent, Qt::WindowFlags flags) : TPdfDialog(parent, flags) {}

bool TTextDialog::FocusNextOnTab(QWidget* dialog, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Tab)
        return false;
    if (QWidget* next = dialog->focusWidget() ? dialog->focusWidget()->nextInFocusChain() : nullptr)
        next->setFocus(Qt::TabFocusReason);
    // Tab is consumed even when no child has the focus.
    return true;
}

bool TTextDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (FocusNextOnTab(this, event))
        return true;
    return TPdfDialog::eventFilter(watched, event);
}
