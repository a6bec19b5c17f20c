#include "app/TCommonApp.h"
#include "device/DeviceMonitor.h"
#include "device/TInstanceMarker.h"
#include "device/TWgtDeviceMonitor.h"

#include <QtTest>

#include <sys/stat.h>

namespace {

// True when the process ended in time; one that did not is killed.
bool EndsWithin(QProcess& process, int ms)
{
    // An end the event loop has seen already leaves nothing to wait for.
    if (process.state() == QProcess::NotRunning || process.waitForFinished(ms))
        return true;
    process.kill();
    process.waitForFinished();
    return false;
}

} // namespace

class TestDeviceMonitorModes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void secondMonitorExits1AndUninstallEndsTheFirst();
    void uninstallWaitsForAStartingMonitorsId();
    void installWritesTheEntrySystemWideWhenPermitted();
    void installFallsBackToTheUserEntry();
    void elevatedUninstallEndsTheMonitorFromTheCaller();
    void installPlacesTheUdevRuleAndUninstallRemovesIt();

private:
    int RunMode(const QString& mode, const QStringList& more = {});
    void StartMonitor(QProcess& monitor, const QString& runtimeDir = QString());
    QString Entry(const QString& folder) const;

    QString m_host;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDeviceMonitorModes::init()
{
    m_host = QCoreApplication::applicationDirPath() + QStringLiteral("/DeviceMonitorHost");
    QVERIFY(QFileInfo(m_host).isExecutable());
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("TAVELO_TEST_SYSTEM_AUTOSTART_DIR", m_dir->filePath(QStringLiteral("xdg/autostart")).toUtf8());
    qputenv("TAVELO_TEST_UDEV_RULES_DIR", m_dir->filePath(QStringLiteral("udev/rules.d")).toUtf8());
}

int TestDeviceMonitorModes::RunMode(const QString& mode, const QStringList& more)
{
    QProcess process;
    process.start(m_host, QStringList{QString(), mode} + more);
    if (!EndsWithin(process, 20000))
        return -100;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -101;
}

// Returns once the monitor holds its marker in runtimeDir (empty: ours).
void TestDeviceMonitorModes::StartMonitor(QProcess& monitor, const QString& runtimeDir)
{
    monitor.start(m_host, {QString(), QStringLiteral("-DeviceMon")});
    QVERIFY(monitor.waitForStarted());
    const QByteArray own = qgetenv("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty())
        qputenv("XDG_RUNTIME_DIR", runtimeDir.toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(IsDeviceMonitorRunning(), 10000);
    qputenv("XDG_RUNTIME_DIR", own);
}

QString TestDeviceMonitorModes::Entry(const QString& folder) const
{
    return folder + QStringLiteral("/DeviceMonitorHost.desktop");
}

void TestDeviceMonitorModes::secondMonitorExits1AndUninstallEndsTheFirst()
{
    QProcess first;
    StartMonitor(first);
    QCOMPARE(RunMode(QStringLiteral("-devicemon")), 1);
    QCOMPARE(first.state(), QProcess::Running);

    QCOMPARE(RunMode(QStringLiteral("-uninstalldevicemon")), 0);
    QVERIFY(EndsWithin(first, 10000));
    QVERIFY(!IsDeviceMonitorRunning());
}

// Between taking its marker and writing its id (a write synced to disk) a monitor runs already:
// an uninstall that comes then waits for the id and ends the monitor.
void TestDeviceMonitorModes::uninstallWaitsForAStartingMonitorsId()
{
    // The monitor to be ended runs with a runtime folder of its own; here the test holds the
    // marker without an id, as a starting monitor does, and writes the monitor's id late.
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), elsewhere);
    QProcess monitor;
    monitor.setProcessEnvironment(env);
    StartMonitor(monitor, elsewhere);

    TInstanceMarker marker(TWgtDeviceMonitor::kInstanceName);
    int error = 0;
    QCOMPARE(marker.Create(&error), platform::TNamedEvent::ECreate::Created);
    QVERIFY(IsDeviceMonitorRunning());
    const QString system = m_dir->filePath(QStringLiteral("xdg/autostart"));
    QCOMPARE(RunMode(QStringLiteral("-installdevicemon")), 0);
    QProcess uninstall;
    uninstall.start(m_host, {QString(), QStringLiteral("-uninstalldevicemon")});
    // The entry goes before the uninstall looks for the monitor's id.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(Entry(system)), 10000);
    QVERIFY(marker.Write(static_cast<std::uint32_t>(monitor.processId())));
    QVERIFY(EndsWithin(uninstall, 20000));
    QCOMPARE(uninstall.exitCode(), 0);
    QVERIFY(EndsWithin(monitor, 10000));
}

void TestDeviceMonitorModes::installWritesTheEntrySystemWideWhenPermitted()
{
    const QString system = m_dir->filePath(QStringLiteral("xdg/autostart"));
    QCOMPARE(RunMode(QStringLiteral("-installdevicemon")), 0);
    QFile entry(Entry(system));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("\nExec=\"" + m_host.toUtf8() + "\" \"\" -devicemon\n"));
    QVERIFY(!QFile::exists(Entry(devicemonitor::UserAutostartDir())));

    QCOMPARE(RunMode(QStringLiteral("-uninstalldevicemon")), 0);
    QVERIFY(!QFile::exists(Entry(system)));
}

void TestDeviceMonitorModes::installFallsBackToTheUserEntry()
{
    // The system folder cannot be made: its parent is a file.
    const QString blocked = m_dir->filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("TAVELO_TEST_SYSTEM_AUTOSTART_DIR", (blocked + QStringLiteral("/autostart")).toUtf8());
    QCOMPARE(RunMode(QStringLiteral("-installdevicemon")), 0);
    QVERIFY(QFile::exists(Entry(devicemonitor::UserAutostartDir())));
    QCOMPARE(RunMode(QStringLiteral("-uninstalldevicemon")), 0);
    QVERIFY(!QFile::exists(Entry(devicemonitor::UserAutostartDir())));
}

// The elevated run cannot end the monitor (as root it has a runtime folder of its own): the
// settings page's process ends it once the run succeeded.
void TestDeviceMonitorModes::elevatedUninstallEndsTheMonitorFromTheCaller()
{
    {
        // Without administrator rights the test's "elevation" runs the mode as it is.
        QSettings ini(TCommonApp::Instance()->GetAppIniFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("ElevationCommand"), QStringLiteral("env"));
    }
    const QString system = m_dir->filePath(QStringLiteral("xdg/autostart"));
    QCOMPARE(RunMode(QStringLiteral("-installdevicemon")), 0);
    QVERIFY(QFile::exists(Entry(system)));
    QProcess first;
    StartMonitor(first);

    QTemporaryDir elsewhere;
    QCOMPARE(RunMode(QStringLiteral("-uninstallelevated"), {elsewhere.path()}), 0);
    QVERIFY(!QFile::exists(Entry(system)));
    QVERIFY(EndsWithin(first, 10000));
    QVERIFY(!IsDeviceMonitorRunning());
}

void TestDeviceMonitorModes::installPlacesTheUdevRuleAndUninstallRemovesIt()
{
    // The rule ships in the program folder; the test host's folder gets the built one.
    const QString shipped = qEnvironmentVariable("TAVELO_BIN_DIR") + QStringLiteral("/udev/70-tavelo-pen.rules");
    const QString beside = QFileInfo(m_host).absolutePath() + QStringLiteral("/udev/70-tavelo-pen.rules");
    QVERIFY(QFile::exists(shipped));
    QVERIFY(QDir().mkpath(QFileInfo(beside).absolutePath()));
    QFile::remove(beside);
    QVERIFY(QFile::copy(shipped, beside));
    const QString installed = m_dir->filePath(QStringLiteral("udev/rules.d/70-tavelo-pen.rules"));
    QCOMPARE(RunMode(QStringLiteral("-installdevicemon")), 0);
    QFile rule(installed);
    QVERIFY(rule.open(QIODevice::ReadOnly));
    const QByteArray text = rule.readAll();
    QVERIFY(text.contains("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"1916\", ATTRS{idProduct}==\"0998\""));
    QVERIFY(text.contains("SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"10c4\", ATTRS{idProduct}==\"ea60\""));
    QCOMPARE(text.count("TAG+=\"uaccess\""), 3);
    struct stat st {
    };
    QCOMPARE(stat(QFile::encodeName(installed).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0644u);
    QCOMPARE(RunMode(QStringLiteral("-uninstalldevicemon")), 0);
    QVERIFY(!QFile::exists(installed));
}

QTEST_GUILESS_MAIN(TestDeviceMonitorModes)
#include "TestDeviceMonitorModes.moc"
