/*
 * Decides whether a downloaded installer may run and starts it detached. Run gathers the request
 * from the settings, Start has Check compare folder and MD5, then LaunchCommand supplies the words
 * to execute. A refusal or a missing launcher ends in a log line and false.
 */
#include "app/TUpdateInstaller.h"

#include "app/TCommonApp.h"
#include "platform/qt/LaunchCommand.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

namespace {
// Lower-case hex digits, or an empty string when the file cannot be read.
QString FileMd5(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}
} // namespace

QString TUpdateInstaller::Check(const TRequest& request)
{
    const QFileInfo installer(request.installerPath);
    // The canonical form resolves links and "..", and is empty when the path does not exist, so
    // the folder test below compares real locations.
    const QString folder = QFileInfo(request.versionDir).canonicalFilePath();
    const QString file = installer.canonicalFilePath();
    if (folder.isEmpty())
        return QStringLiteral("no version folder");
    if (file.isEmpty() || !installer.isFile())
        return QStringLiteral("installer missing");
    // The slash keeps a sibling out: folder "/v/1" must not accept "/v/10/a.deb".
    if (!file.startsWith(folder + QLatin1Char('/')))
        return QStringLiteral("installer outside the version folder");
    QString expected = request.expectedMd5;
    // Dashes may group the digits: "ab-cd" becomes "abcd". The comparison below is case-sensitive
    // against lower-case hex.
    expected.remove(QLatin1Char('-'));
    if (expected.isEmpty())
        return QStringLiteral("installer was not verified");
    // An unreadable file gives an empty sum, which cannot equal the non-empty expected one.
    if (FileMd5(file) != expected)
        return QStringLiteral("installer changed since it was verified");
    return QString();
}

QStringList TUpdateInstaller::LaunchCommand(const QString& launcher, const QString& installerPath)
{
    return platform::LaunchCommand(launcher, installerPath);
}

bool TUpdateInstaller::Start(const TRequest& request)
{
    if (request.installerPath.isEmpty())
        return false;
    const QString problem = Check(request);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "RunUpdateInstaller" << request.installerPath << "not started:" << problem;
        return false;
    }
    // The canonical path is the one Check has hashed, not a link that leads to it.
    QStringList command = LaunchCommand(request.launcher, QFileInfo(request.installerPath).canonicalFilePath());
    if (command.isEmpty()) {
        qInfo().noquote() << "RunUpdateInstaller" << request.installerPath << "ready, no launcher configured";
        return false;
    }
    const QString program = command.takeFirst();
    // Detached, so the installer outlives this process. True means only that the program was
    // started, not that the installation succeeded.
    const bool started = QProcess::startDetached(program, command);
    qInfo().noquote() << "RunUpdateInstaller" << program << command << "started:" << started;
    return started;
}

void TUpdateInstaller::Run(const QString& versionDir)
{
    TCommonApp* store = TCommonApp::Instance();
    TRequest request;
    request.installerPath = store->GetSoftwareUpdateInstallPath();
    // No installer is waiting, which is the usual case and not worth a log line.
    if (request.installerPath.isEmpty())
        return;
    request.expectedMd5 = store->GetSoftwareUpdateInstallMd5();
    request.versionDir = versionDir;
    request.launcher = Launcher();
    Start(request);
}

QString TUpdateInstaller::Launcher()
{
    QSettings ini(TCommonApp::Instance()->GetAppIniFile(), QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    return ini.value(QStringLiteral("UpdateLauncher")).toString();
}
