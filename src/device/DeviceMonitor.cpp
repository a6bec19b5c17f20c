#include "device/DeviceMonitor.h"

#include "app/TCommonApp.h"
#include "device/TInstanceMarker.h"
#include "device/TWgtDeviceMonitor.h"
#include "platform/ProcessIdentity.h"
#include "platform/qt/AtomicFile.h"
#include "platform/qt/TTerminationSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

namespace {

const QString kMonitorMode = QStringLiteral("-devicemon");
const QString kInstallMode = QStringLiteral("-installdevicemon");
const QString kUninstallMode = QStringLiteral("-uninstalldevicemon");
constexpr int kMonitorIdWaitMs = 10000;
constexpr unsigned long kMonitorIdPollMs = 20;

QString EntryName()
{
    return QCoreApplication::applicationName() + QStringLiteral(".desktop");
}

bool WriteEntry(const QString& folder, const QByteArray& text)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    return platform::WriteFileAtomically(folder + QLatin1Char('/') + EntryName(), text);
}

// The parameters of a mode: an empty quoted argument and the mode, so the mode is the third argument.
QStringList ModeArguments(const QString& mode)
{
    return {QString(), mode};
}

// The udev rule shipped in the program folder that gives the logged-in user the pen's nodes.
const QString kUdevRuleName = QStringLiteral("70-tavelo-pen.rules");

QString UdevRulesDir()
{
    const QString overridden = qEnvironmentVariable("TAVELO_TEST_UDEV_RULES_DIR");
    return overridden.isEmpty() ? QStringLiteral("/etc/udev/rules.d") : overridden;
}

// Pens plugged in already get their access at once; a test folder has no udev behind it.
void ReloadUdevRules()
{
    if (!qEnvironmentVariableIsEmpty("TAVELO_TEST_UDEV_RULES_DIR"))
        return;
    QProcess::execute(QStringLiteral("udevadm"), {QStringLiteral("control"), QStringLiteral("--reload-rules")});
    QProcess::execute(QStringLiteral("udevadm"),
                      {QStringLiteral("trigger"), QStringLiteral("--action=change"),
                       QStringLiteral("--subsystem-match=hidraw"), QStringLiteral("--subsystem-match=tty")});
}

// Needs administrator rights; without them the rule stays as it was (the README says how to
// install it by hand).
void InstallUdevRule()
{
    QFile source(QCoreApplication::applicationDirPath() + QStringLiteral("/udev/") + kUdevRuleName);
    if (!source.open(QIODevice::ReadOnly) || !QDir().mkpath(UdevRulesDir()))
        return;
    const QString target = UdevRulesDir() + QLatin1Char('/') + kUdevRuleName;
    if (!platform::WriteFileAtomically(target, source.readAll()))
        return;
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                      | QFileDevice::ReadOther);
    ReloadUdevRules();
}

void RemoveUdevRule()
{
    if (QFile::remove(UdevRulesDir() + QLatin1Char('/') + kUdevRuleName))
        ReloadUdevRules();
}

QString ConfiguredElevation()
{
    QSettings ini(TCommonApp::Instance()->GetAppIniFile(), QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    return ini.value(QStringLiteral("ElevationCommand"), QStringLiteral("pkexec")).toString();
}

} // namespace

namespace devicemonitor {

QString ExecLine(const QString& programPath)
{
    if (programPath.isEmpty() || programPath.contains(QLatin1Char('\n')) || programPath.contains(QLatin1Char('\r')))
        return QString();
    QString quoted;
    for (const QChar c : programPath) {
        // Inside quotes these four need a backslash; the file format then doubles every backslash.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\");
        quoted += c == QLatin1Char('%') ? QStringLiteral("%%") : QString(c);
    }
    return QLatin1Char('"') + quoted + QStringLiteral("\" \"\" ") + kMonitorMode;
}

QString EntryText(const QString& applicationName, const QString& programPath)
{
    const QString exec = ExecLine(programPath);
    if (exec.isEmpty())
        return QString();
    QString name = applicationName;
    name.remove(QLatin1Char('\n'));
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name + QStringLiteral("\nExec=") + exec
           + QStringLiteral("\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n");
}

QString SystemAutostartDir()
{
    const QString overridden = qEnvironmentVariable("TAVELO_TEST_SYSTEM_AUTOSTART_DIR");
    return overridden.isEmpty() ? QStringLiteral("/etc/xdg/autostart") : overridden;
}

QString UserAutostartDir()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : config + QStringLiteral("/autostart");
}

QStringList ElevatedCommand(const QString& programPath, const QString& mode, bool isAdministrator,
                            const QString& configuredCommand)
{
    QStringList command;
    if (!isAdministrator) {
        command = QProcess::splitCommand(configuredCommand);
        if (command.isEmpty())
            return {};
    }
    return command << programPath << ModeArguments(mode);
}

} // namespace devicemonitor

namespace {

// Runs the program file in a mode with administrator rights; done gets, on this thread, whether
// the run ended with 0 (false also when it could not start). False when there is no command.
bool StartElevated(const QString& mode, const std::function<void(bool)>& done)
{
    QStringList command = devicemonitor::ElevatedCommand(QCoreApplication::applicationFilePath(), mode,
                                                         platform::RunsElevated(), ConfiguredElevation());
    if (command.isEmpty())
        return false;
    auto* run = new QProcess();
    QObject::connect(run, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), run,
                     [run, done](int code, QProcess::ExitStatus status) {
                         done(status == QProcess::NormalExit && code == 0);
                         run->deleteLater();
                     });
    QObject::connect(run, &QProcess::errorOccurred, run, [run, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        done(false);
        run->deleteLater();
    });
    run->start(command.takeFirst(), command);
    return true;
}

} // namespace

int RunDeviceMonitor(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (IsDeviceMonitorRunning())
        return 1;
    TWgtDeviceMonitor monitor;
    // Two monitors started at once: the one that did not get the marker leaves.
    if (monitor.MarkerTaken())
        return 1;
    platform::TTerminationSignals signalWatcher;
    QObject::connect(&signalWatcher, &platform::TTerminationSignals::SigSignalled, &monitor,
                     [&monitor](int) { monitor.Close(); });
    return app.exec();
}

bool IsDeviceMonitorRunning()
{
    return TInstanceMarker::IsPresent(TWgtDeviceMonitor::kInstanceName);
}

int KillDeviceMonitor()
{
    std::uint32_t pid = 0;
    bool written = false;
    // A monitor that has just taken its marker may still be writing its id (the write is synced to
    // disk, which a busy disk makes slow): wait for the id while the marker stays.
    QDeadlineTimer idWait(kMonitorIdWaitMs);
    bool present = TInstanceMarker::Read(TWgtDeviceMonitor::kInstanceName, &pid, &written);
    while (present && !written && !idWait.hasExpired()) {
        QThread::msleep(kMonitorIdPollMs);
        present = TInstanceMarker::Read(TWgtDeviceMonitor::kInstanceName, &pid, &written);
    }
    if (!present) {
        qDebug() << "DeviceMonitor is not running";
        return 1;
    }
    // The id is trusted only for this program running as this user; the signal goes directly.
    if (pid == 0 || !platform::TerminateOwnProgram(pid)) {
        qDebug() << "kill DeviceMonitor fail:" << pid;
        return 255;
    }
    qDebug() << "kill DeviceMonitor:" << pid;
    return 0;
}

int InstallDeviceMonitor(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray text =
        devicemonitor::EntryText(QCoreApplication::applicationName(), QCoreApplication::applicationFilePath()).toUtf8();
    const bool written = !text.isEmpty()
                         && (WriteEntry(devicemonitor::SystemAutostartDir(), text)
                             || WriteEntry(devicemonitor::UserAutostartDir(), text));
    InstallUdevRule();
    // No entry means no autorun: the caller must not start a monitor for it.
    return written ? 0 : 1;
}

bool IsDeviceMonitorInstalled()
{
    return QFile::exists(devicemonitor::SystemAutostartDir() + QLatin1Char('/') + EntryName())
           || QFile::exists(devicemonitor::UserAutostartDir() + QLatin1Char('/') + EntryName());
}

int UninstallDeviceMonitor(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QFile::remove(devicemonitor::SystemAutostartDir() + QLatin1Char('/') + EntryName());
    QFile::remove(devicemonitor::UserAutostartDir() + QLatin1Char('/') + EntryName());
    RemoveUdevRule();
    if (IsDeviceMonitorRunning())
        KillDeviceMonitor();
    return 0;
}

int InstallDeviceMonitorElevated()
{
    const QString program = QCoreApplication::applicationFilePath();
    // The monitor starts only once the install ran: a refused elevation starts neither.
    StartElevated(kInstallMode, [program](bool installed) {
        if (installed)
            QProcess::startDetached(program, ModeArguments(kMonitorMode));
    });
    return 0;
}

int UninstallDeviceMonitorElevated(std::function<void(bool)> finished)
{
    // The elevated run has a runtime folder of its own and may not signal this user's processes:
    // the running monitor is ended from here once its entries are gone.
    const bool started = StartElevated(kUninstallMode, [finished](bool uninstalled) {
        if (uninstalled && IsDeviceMonitorRunning())
            KillDeviceMonitor();
        if (finished)
            finished(uninstalled);
    });
    if (!started && finished)
        finished(false);
    return 0;
}
