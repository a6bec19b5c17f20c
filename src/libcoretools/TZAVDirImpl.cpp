/*
 * Works out the application's folder tree once its name is known and creates what is missing.
 * Build() takes the root from AppDataFolder(), derives the other texts from it and passes them to
 * MakePath(). The singleton has no lock, so Build() must be over before other threads read the
 * texts.
 */
#include "libcoretools/TZAVDirImpl.h"

#include "platform/Paths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TZAVDirImpl& TZAVDirImpl::Instance()
{
    static TZAVDirImpl instance;
    return instance;
}

QString TZAVDirImpl::AppDataFolder()
{
    QString folder = QFile::decodeName(QByteArray::fromStdString(platform::AppDataDir()));
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The folder itself may be made, but not a chain of parents.
    if (!folder.isEmpty() && (QFileInfo(folder).isDir() || QDir().mkdir(folder)))
        return folder;
    // Reached when the platform names no folder or it cannot be made; the tree then lies in the
    // system's temporary folder.
    const QString temp = QDir::tempPath();
    qWarning().noquote() << QStringLiteral("load appdata is system tmp dir: [%1]").arg(temp);
    return temp;
}

void TZAVDirImpl::Build(const QString& application)
{
    // For a root "/data" and application "Demo" this gives "/data/", "/data/Demo/" and
    // "/data/Demo/log/".
    m_appData = AppDataFolder() + QLatin1Char('/');
    m_app = m_appData + application + QLatin1Char('/');
    m_log = m_app + QLatin1String("log/");
    m_dumpcore = m_app + QLatin1String("dumpcore/");
    m_monitor = m_app + QLatin1String("monitor/");
    m_version = m_app + QLatin1String("version/");
    m_data = m_app + QLatin1String("data/");
    for (const QString& folder : {m_app, m_log, m_dumpcore, m_monitor, m_version, m_data})
        MakePath(folder);
}

bool TZAVDirImpl::MakePath(const QString& path)
{
    // False also means that the folder was there already, so it is no sign of failure; Build()
    // ignores the answer.
    if (path.isEmpty() || QFileInfo::exists(path))
        return false;
    return QDir().mkpath(path);
}
