#include "app/TSignalBridgeManager.h"

#include <QMetaType>

TSignalBridgeManager::TSignalBridgeManager()
{
    // Signal 17 is queued to the GUI thread when emitted from a worker.
    qRegisterMetaType<QList<QPair<QString, int>>>("QList<QPair<QString,int> >");
}

TSignalBridgeManager* TSignalBridgeManager::Instance()
{
    static TSignalBridgeManager instance;
    return &instance;
}

void TSignalBridgeManager::OpenWebPage(const QString& url)
{
    const QByteArray encoded = url.toUtf8().toPercentEncoding();
    const QString link = QStringLiteral("tavelo://url?url=") + QString::fromLatin1(encoded);
    emit GoToUrl(QUrl(link, QUrl::TolerantMode));
}
