/*
 * Sends dialog events through the one shared signal hub: a joining dialog first closes those
 * connected before it, and the mask calls only emit signals, with the dialog's rectangle when
 * showing.
 */
#include "widgets/TDialogChain.h"

#include "app/TSignalBridgeManager.h"

#include <QDialog>
#include <QRect>

void TDialogChain::Join(QDialog* dialog)
{
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    // Emitted before connecting, so the new dialog does not close itself.
    emit hub->CloseAllPreviousDialogs();
    QObject::connect(hub, &TSignalBridgeManager::CloseAllPreviousDialogs, dialog, &QWidget::close);
}

void TDialogChain::ShowMask(const QWidget* dialog)
{
    emit TSignalBridgeManager::Instance()->ShowMask(QRect(dialog->pos(), dialog->size()));
}

void TDialogChain::HideMask()
{
    emit TSignalBridgeManager::Instance()->HideMask();
}
