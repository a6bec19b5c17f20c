// Installs the build into a temporary DESTDIR and uses it as a desktop would: the tree, the desktop
// entry, the "tavelo://" link handler through xdg-mime and xdg-open, and the installed program.
#include "tests/install/TInstallCheck.h"
#include "tests/support/TTavelo.h"
#include "tests/support/TUserFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <csignal>

using installcheck::Run;

namespace {
// The prefix the installation is told. DESTDIR is put in front of it, so the files land in
// <stage>/usr/local while nothing is written to the real /usr/local.
const QString kPrefix = QStringLiteral("/usr/local");

// A Tavelo that xdg-open started, ended by its pid when a check fails before the test ends it.
class TStartedByOpener
{
public:
    // Keeps a reference, so the user folders must be declared before this object and outlive it.
    explicit TStartedByOpener(const TUserFolders& user) : m_user(user) {}
    ~TStartedByOpener()
    {
        // The check for a positive pid matters: kill() with 0 would signal the test's own process
        // group.
        if (m_pid > 0)
            kill(pid_t(m_pid), SIGKILL);
        // Runs whether or not a pid was taken.
        m_user.EndDeviceHub();
    }
    // Call it as soon as the pid is known, before any check that can leave the test.
    void Take(qint64 pid) { m_pid = pid; }
    // Call it once the process has ended, since the system may give its number to another process.
    void Release() { m_pid = 0; }

private:
    const TUserFolders& m_user;
    qint64 m_pid = 0;
};
} // namespace

// The slots share one installed tree and run in the order they are declared.
// uninstallRemovesTheTree() has to stay last, because it deletes what the others look at.
// initTestCase() prepares the tree and the saved manifest; each test that starts the program takes
// user folders under a new name.
class TestInstalledTree : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tree_data();
    void tree();
    void ruleAndEntryAsShipped();
    void desktopEntry();
    void linkReachesRunningInstance();
    void linkStartsTavelo();
    void windowClassMatchesTheEntry();
    void uninstallRemovesTheTree();

private:
    // A user's environment in which xdg-mime and xdg-open know only the installed entry (the
    // generic desktop, no browser to fall back to) and PATH finds the installed tavelo first.
    QProcessEnvironment DesktopEnvironment(const TUserFolders& user) const;
    QString Installed(const QString& path) const { return m_prefix + QLatin1Char('/') + path; }
    static QString ReadText(const QString& path) { return TUserFolders::ReadText(path); }

    // The staged prefix, <test root>/stage/usr/local; Installed() puts it before a path.
    QString m_prefix;
    // A copy of the install manifest, used by the uninstall test.
    QString m_manifest;
    int m_case = 0;
    // Counts up before use, so the names are "user1", "user2" and so on; tests thus do not read
    // each other's settings or logs.
    QString NextName() { return QStringLiteral("user%1").arg(++m_case); }
};

// Stripped, as the package is: a fraction of the size to copy.
void TestInstalledTree::initTestCase()
{
    const QString stage = QString::fromLocal8Bit(qgetenv("TAVELO_TEST_ROOT")) + QStringLiteral("/stage");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // CMake takes DESTDIR from the environment, not from an option, so the install command gets an
    // environment of its own.
    env.insert(QStringLiteral("DESTDIR"), stage);
    const installcheck::TResult install = Run(qEnvironmentVariable("TAVELO_CMAKE"),
                                              {QStringLiteral("--install"), qEnvironmentVariable("TAVELO_BUILD_DIR"),
                                               QStringLiteral("--strip"), QStringLiteral("--component"),
                                               QStringLiteral("tavelo"), QStringLiteral("--prefix"), kPrefix},
                                              env);
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    m_prefix = stage + kPrefix;
    // This install's list of files, before another install of the component replaces it.
    m_manifest = QString::fromLocal8Bit(qgetenv("TAVELO_TEST_ROOT")) + QStringLiteral("/install_manifest.txt");
    // copy() refuses to overwrite and returns false without a source, so a leftover copy or a
    // component that wrote no manifest stops the test here.
    QVERIFY(QFile::copy(qEnvironmentVariable("TAVELO_BUILD_DIR") + QStringLiteral("/install_manifest_tavelo.txt"),
                        m_manifest));
}

void TestInstalledTree::tree_data()
{
    installcheck::AddTreeRows();
}

void TestInstalledTree::tree()
{
    QFETCH(QString, path);
    QFETCH(char, kind);
    const QString problem = installcheck::CheckEntry(m_prefix, path, kind);
    QVERIFY2(problem.isEmpty(), qPrintable(path + QStringLiteral(": ") + problem));
}

void TestInstalledTree::ruleAndEntryAsShipped()
{
    const QString source = qEnvironmentVariable("TAVELO_SOURCE_DIR");
    const QString rule = ReadText(source + QStringLiteral("/resources/udev/70-tavelo-pen.rules"));
    // Without this, a wrong source folder could let empty text compare equal to empty text.
    QVERIFY(!rule.isEmpty());
    QCOMPARE(ReadText(Installed(QStringLiteral("lib/udev/rules.d/70-tavelo-pen.rules"))), rule);
    // The rule is installed twice, in the system's rules folder and in the program folder; both
    // copies must equal the source.
    QCOMPARE(ReadText(Installed(QStringLiteral("lib/tavelo/udev/70-tavelo-pen.rules"))), rule);
    QCOMPARE(ReadText(Installed(QStringLiteral("share/icons/hicolor/scalable/apps/tavelo.svg"))),
             ReadText(source + QStringLiteral("/resources/desktop/tavelo.svg")));
}

void TestInstalledTree::desktopEntry()
{
    const QString entry = Installed(QStringLiteral("share/applications/tavelo.desktop"));
    const installcheck::TResult validate = Run(QStringLiteral("desktop-file-validate"), {entry});
    // The validator can print warnings and still exit with 0, so its output has to be empty as
    // well.
    QVERIFY2(validate.exitCode == 0 && validate.output.trimmed().isEmpty(), qPrintable(validate.output));
    const QStringList lines = ReadText(entry).split(QLatin1Char('\n'));
    // Whole lines are compared, so an extra category or a changed argument in Exec fails the test.
    for (const char* line : {"[Desktop Entry]", "Type=Application", "Name=Tavelo", "Icon=tavelo", "Exec=tavelo %u",
                             "Categories=Education;", "MimeType=x-scheme-handler/tavelo;", "StartupWMClass=Tavelo"})
        QVERIFY2(lines.contains(QLatin1String(line)), line);
    for (const char* key : {"GenericName=", "Comment="}) {
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [key](const QString& line) {
                                 // The line must be longer than its key: "Comment=" alone has 8
                                 // characters and fails. A translated "Comment[de]=" does not
                                 // begin with the key and does not count.
                                 return line.startsWith(QLatin1String(key)) && line.size() > int(qstrlen(key));
                             }),
                 key);
    }
}

// Does more than build an environment: it registers tavelo.desktop as link handler by running
// xdg-mime as this user. Call it before xdg-open. A failed registration is only logged here; the
// tests notice it when the link is not handled.
QProcessEnvironment TestInstalledTree::DesktopEnvironment(const TUserFolders& user) const
{
    QProcessEnvironment env = user.Environment();
    // Installed("bin:") yields "<prefix>/bin:", so the separator is already there. The old PATH
    // stays behind it, because the xdg scripts need the system's tools.
    env.insert(QStringLiteral("PATH"), Installed(QStringLiteral("bin:")) + env.value(QStringLiteral("PATH")));
    // Replaces the list instead of extending it, which hides the host's desktop entries and any
    // Tavelo installed there.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), Installed(QStringLiteral("share")));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("X-Generic"));
    // xdg-open hands links to handlers only with a display; the program itself stays offscreen.
    if (env.value(QStringLiteral("DISPLAY")).isEmpty())
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":tavelo-offscreen"));
    // The command "false" just fails, so a link without a handler gives an error and opens no
    // browser.
    env.insert(QStringLiteral("BROWSER"), QStringLiteral("false"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const installcheck::TResult registered = Run(
        QStringLiteral("xdg-mime"),
        {QStringLiteral("default"), QStringLiteral("tavelo.desktop"), QStringLiteral("x-scheme-handler/tavelo")}, env);
    if (registered.exitCode != 0)
        qWarning().noquote() << "xdg-mime default:" << registered.output;
    return env;
}

void TestInstalledTree::linkReachesRunningInstance()
{
    TUserFolders user(NextName());
    const QProcessEnvironment env = DesktopEnvironment(user);
    const installcheck::TResult query = Run(
        QStringLiteral("xdg-mime"),
        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/tavelo")}, env);
    // Checks the registration before anything is started, so a fault in the desktop set-up is not
    // mistaken for one in the program.
    QCOMPARE(query.output.trimmed(), QStringLiteral("tavelo.desktop"));
    QVERIFY(ReadText(user.ConfigRoot() + QStringLiteral("/mimeapps.list"))
                .contains(QStringLiteral("x-scheme-handler/tavelo=tavelo.desktop")));

    TTavelo running(user, {}, env, Installed(QStringLiteral("bin/tavelo")));
    QVERIFY(running.Started());
    // The first instance must be fully up before the link is opened, or the second start might
    // find nobody to hand it to.
    QVERIFY(running.WaitUntilUp());
    // The installed folder serves the libraries (RPATH $ORIGIN), the program folder and its skin.
    const QString folder = QFileInfo(Installed(QStringLiteral("lib/tavelo"))).canonicalFilePath();
    // Resolved paths are compared, as /proc shows them. A library found elsewhere, such as in the
    // build folder, fails here.
    for (const char* library : {"libcoretools.so", "libplayer.so", "libpdflinks.so"})
        QCOMPARE(installcheck::MappedLibrary(running.Pid(), QLatin1String(library)),
                 folder + QLatin1Char('/') + QLatin1String(library));
    QVERIFY(user.MonthlyText().contains(QStringLiteral("TApplication::LoadResource default.rcc success")));
    // Remembered to show below that the second start did not take over the instance.
    const QString instance = user.InstanceName();

    // The second start hands the link over and ends with -4, which xdg-open reports as a failed
    // action (4).
    const installcheck::TResult open = Run(QStringLiteral("xdg-open"), {QStringLiteral("tavelo://focus")}, env);
    QVERIFY2(open.exitCode == 4, qPrintable(QString::number(open.exitCode) + QLatin1Char(' ') + open.output));
    const QString text = user.MonthlyText();
    // The sender writes this line before it ends, and Run() has waited for that, so one look is
    // enough.
    QVERIFY(text.contains(QStringLiteral("TApplication::StartLocalServer sending tavelo://focus")));
    // The running instance handles the link in its own time, so its log line is polled for.
    QTRY_VERIFY_WITH_TIMEOUT(user.MonthlyText().contains(QStringLiteral("TMainWindow::OnUrlReceived tavelo://focus")),
                             TTavelo::kStartMs);
    QCOMPARE(user.InstanceName(), instance);
    QVERIFY(running.Running());
    QCOMPARE(running.Terminate(), 0);
}

void TestInstalledTree::linkStartsTavelo()
{
    TUserFolders user(NextName());
    const QProcessEnvironment env = DesktopEnvironment(user);
    // Declared after the user folders and therefore destroyed before them, so the started
    // processes are ended while the folders still exist.
    TStartedByOpener started(user);
    QProcess open;
    open.setProcessEnvironment(env);
    // Passes the output straight on to the test's own, so no pipe has to be emptied while the
    // program runs.
    open.setProcessChannelMode(QProcess::ForwardedChannels);
    open.start(QStringLiteral("xdg-open"), {QStringLiteral("tavelo://devicemgr")});
    QVERIFY(open.waitForStarted(TTavelo::kStartMs));

    // The opener waits for the program it started; that Tavelo tells its pid in its log.
    const QRegularExpression startLine(QStringLiteral("Tavelo Suite Start PID (\\d+) "));
    qint64 pid = 0;
    QElapsedTimer timer;
    timer.start();
    // Gives up early when xdg-open ends, since the program it waits for is then gone or never
    // started.
    while (timer.elapsed() < TTavelo::kStartMs && open.state() == QProcess::Running) {
        const QString text = user.MonthlyText();
        const QRegularExpressionMatch match = startLine.match(text);
        // The pid is accepted only once a SetFont line follows the start line, so the signal sent
        // later does not hit a program at the very beginning of its start.
        if (match.hasMatch() && text.indexOf(QStringLiteral("TApplication::SetFont"), match.capturedEnd()) > 0) {
            pid = match.captured(1).toLongLong();
            break;
        }
        QTest::qWait(50);
    }
    // pid is still 0 when the time ran out or the opener ended first.
    QVERIFY2(pid > 0, "no Tavelo came up");
    started.Take(pid);
    // /proc/<pid>/exe leads to the running binary, which shows that the entry's plain "tavelo" was
    // found in the installed tree.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
             QFileInfo(Installed(QStringLiteral("lib/tavelo/Tavelo"))).canonicalFilePath());
    const QStringList lines = user.MonthlyText().split(QLatin1Char('\n'));
    // Lines are compared by their ends, so whatever the log puts before "[Info]" does not matter.
    QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.endsWith(QStringLiteral("[Info] TApplication::InitInstance argument 2"));
    }));
    QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.endsWith(QStringLiteral("[Info] tavelo://devicemgr"));
    }));

    // The pid must still exist and belong to this user for the signal to be delivered and 0
    // returned.
    QCOMPARE(kill(pid_t(pid), SIGTERM), 0);
    // The opener ends when its program does, so waiting for it also waits for Tavelo, which is no
    // child of this test.
    QVERIFY(open.waitForFinished(TTavelo::kStartMs));
    // Comes before the last check, because that check can leave the function while the pid is
    // already free for reuse.
    started.Release();
    QCOMPARE(open.exitCode(), 0);
}

// Desktops match the entry's StartupWMClass against the class of WM_CLASS; started through the
// link, the program keeps the class of its file.
void TestInstalledTree::windowClassMatchesTheEntry()
{
    TUserFolders user(NextName());
    QProcessEnvironment xcb;
    // Needs a real X server, because the offscreen platform creates no windows that xwininfo could
    // list.
    xcb.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    TTavelo tavelo(user, {}, xcb, Installed(QStringLiteral("bin/tavelo")));
    QVERIFY(tavelo.Started());
    QVERIFY(tavelo.WaitUntilUp());
    // Matches the pair xwininfo prints after a window's title, as in ("tavelo" "Tavelo"). The
    // first text is the instance name, the second the class, which is the one collected.
    const QRegularExpression wmClass(QStringLiteral("\\(\"([^\"]*)\" \"([^\"]*)\"\\)"));
    QSet<QString> classes;
    QElapsedTimer timer;
    timer.start();
    // Asks again until a window with a class appears or the time is up; an empty set then fails
    // the comparison.
    while (classes.isEmpty() && timer.elapsed() < TTavelo::kStartMs) {
        const installcheck::TResult tree = Run(QStringLiteral("xwininfo"),
                                               {QStringLiteral("-root"), QStringLiteral("-tree")});
        QRegularExpressionMatchIterator it = wmClass.globalMatch(tree.output);
        while (it.hasNext())
            classes.insert(it.next().captured(2));
        if (classes.isEmpty())
            QTest::qWait(100);
    }
    // The whole display is listed and the set must match exactly, so any other window with a class
    // on that display makes the test fail.
    QCOMPARE(classes, QSet<QString>{QStringLiteral("Tavelo")});
    QCOMPARE(tavelo.Terminate(), 0);
}

// "make uninstall" removes every installed file and the program folder, and leaves what others put
// into the shared folders.
void TestInstalledTree::uninstallRemovesTheTree()
{
    // Stands for another program's icon in a folder that Tavelo shares; an empty file is enough.
    const QString foreign = Installed(QStringLiteral("share/icons/hicolor/48x48/apps/other.png"));
    QFile other(foreign);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Cuts the prefix off again: "<root>/stage/usr/local" without its last 10 characters is
    // "<root>/stage", the DESTDIR used for installing.
    env.insert(QStringLiteral("DESTDIR"), m_prefix.left(m_prefix.size() - kPrefix.size()));
    const installcheck::TResult removed = Run(
        qEnvironmentVariable("TAVELO_CMAKE"),
        {QStringLiteral("-DMANIFEST=") + m_manifest, QStringLiteral("-P"),
         qEnvironmentVariable("TAVELO_SOURCE_DIR") + QStringLiteral("/cmake/TaveloUninstall.cmake")},
        env);
    QVERIFY2(removed.exitCode == 0, qPrintable(removed.output));
    for (const char* gone : {"lib/tavelo", "share/doc/tavelo", "bin/tavelo", "lib/udev/rules.d/70-tavelo-pen.rules",
                             "share/applications/tavelo.desktop", "share/icons/hicolor/48x48/apps/tavelo.png",
                             "share/icons/hicolor/scalable/apps/tavelo.svg"})
        QVERIFY2(!QFileInfo::exists(Installed(QLatin1String(gone)))
                     && !QFileInfo(Installed(QLatin1String(gone))).isSymLink(),
                 gone);
    QVERIFY(QFileInfo::exists(foreign));
    // The uninstall script consumes its manifest. It is this test's copy, so the one in the build
    // folder is left alone.
    QVERIFY(!QFileInfo::exists(m_manifest));
}

QTEST_GUILESS_MAIN(TestInstalledTree)
#include "TestInstalledTree.moc"
