/*
 * Builds libplayer's folder paths from the platform's application-data folder. Only the program's
 * own folder is created, whenever its path is asked for and it is missing; the cache and download
 * paths go through the same lookup, so asking for either makes the parent folder too.
 */
#include "libplayer/TConfigureManager.h"

#include "libplayer/TProcessInstance.h"
#include "platform/Paths.h"

#include <QDir>

namespace libplayer {

TConfigureManager* TConfigureManager::Instance()
{
    return TProcessInstance<TConfigureManager>::Get();
}

QString TConfigureManager::GetAppName() const
{
    return QStringLiteral("ZAV-MediaPlayer");
}

QString TConfigureManager::GetAppDataPath() const
{
    const QString appData = QString::fromStdString(platform::AppDataDir());
    // Stopping here keeps an empty base from turning into "/ZAV-MediaPlayer" at the root.
    if (appData.isEmpty())
        return QString();
    const QString path = appData + QLatin1Char('/') + GetAppName();
    if (!QDir(path).exists())
        QDir().mkpath(path);
    return path;
}

QString TConfigureManager::GetCachePath() const
{
    return SubFolder(QStringLiteral("caches"));
}

QString TConfigureManager::GetDownloadPath() const
{
    return SubFolder(QStringLiteral("downloads"));
}

QString TConfigureManager::SubFolder(const QString& name) const
{
    // Without an application-data folder there is no sub-folder either (not one under "/").
    const QString base = GetAppDataPath();
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + name;
}

bool TConfigureManager::RemoveTempPath() const
{
    return QDir().remove(QDir::tempPath());
}

} // namespace libplayer
