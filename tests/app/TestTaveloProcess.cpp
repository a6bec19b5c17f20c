// Starts the real Tavelo offscreen in private folders and checks what it leaves behind.
#include "platform/TNamedEvent.h"
#include "tests/support/TTavelo.h"
#include "tests/support/TUserFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

namespace {
const QRegularExpression kLinePattern(QStringLiteral(
    "^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\\[\\d+\\]\\[(Debg|Warn|Crit|Fatl|Info|Othr)\\] "));
const QRegularExpression kInstancePattern(QStringLiteral("^\\d{4}(_\\d\\d){5}_.{6}$"));
constexpr int kStartMs = TTavelo::kStartMs;

// The single-instance lock of a user's runtime folder, held by this test in place of an instance.
class THeldInstanceLock
{
public:
    explicit THeldInstanceLock(const TUserFolders& user)
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(user.RuntimeRoot()));
        int error = 0;
        m_held = m_lock.Create(&error) == platform::TNamedEvent::ECreate::Created;
        qputenv("XDG_RUNTIME_DIR", saved);
    }
    bool Held() const { return m_held; }
    void Release() { m_lock.Close(); }

private:
    platform::TNamedEvent m_lock{"TaveloInstance"};
    bool m_held = false;
};

} // namespace

class TestTaveloProcess : public QObject
{
    Q_OBJECT
private slots:
    void modeTable_data();
    void modeTable();
    void firstStartAndCleanExit();
    void crashLeavesInstanceFolder();
    void longTextsAreCut();
    void secondStartHandsOverLink_data();
    void secondStartHandsOverLink();
    void secondStartWaitsForExitingInstance();
    void secondStartWaitsForAnInstanceNotYetListening();
    void longRuntimePathKeepsOneInstance();
    void languageSkinStyleAndFont();

private:
    int m_case = 0;
    QString NextName() { return QStringLiteral("user%1").arg(++m_case); }
};

void TestTaveloProcess::modeTable_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("startsGui");
    QTest::addColumn<bool>("softwareGl");
    const QString link = QStringLiteral("tavelo://index");
    QTest::newRow("no arguments") << QStringList() << true << true;
    QTest::newRow("link only") << QStringList{link} << true << true;
    QTest::newRow("-main") << QStringList{link, QStringLiteral("-main")} << true << true;
    QTest::newRow("-DeviceIn") << QStringList{link, QStringLiteral("-DeviceIn")} << true << true;
    QTest::newRow("-MAIN") << QStringList{link, QStringLiteral("-MAIN")} << true << true;
    QTest::newRow("-x") << QStringList{link, QStringLiteral("-x")} << false << true;
    QTest::newRow("-noopenglsw as mode") << QStringList{link, QStringLiteral("-NoOpenGLsw")} << false << true;
    QTest::newRow("-noopenglsw first") << QStringList{QStringLiteral("-NOOPENGLSW")} << true << false;
    QTest::newRow("-noopenglsw third") << QStringList{link, QStringLiteral("-main"), QStringLiteral("-noopenglsw")}
                                       << true << false;
    QTest::newRow("-installdevicemon") << QStringList{link, QStringLiteral("-InstallDeviceMon")} << false << true;
    QTest::newRow("-uninstalldevicemon") << QStringList{link, QStringLiteral("-UninstallDeviceMon")} << false << true;
}

void TestTaveloProcess::modeTable()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, startsGui);
    QFETCH(bool, softwareGl);
    TUserFolders user(NextName());
    TTavelo tavelo(user, arguments);
    QVERIFY(tavelo.Started());
    if (!startsGui) {
        QCOMPARE(tavelo.WaitForExit(), 0);
        QVERIFY(!QFileInfo::exists(user.DataRoot()));
        return;
    }
    QVERIFY(tavelo.WaitUntilUp());
    const QString glLine = QStringLiteral("TApplication::InitInstance software OpenGL %1")
                               .arg(softwareGl ? QStringLiteral("true") : QStringLiteral("false"));
    QVERIFY2(user.MonthlyText().contains(glLine), qPrintable(glLine));
    QCOMPARE(tavelo.Terminate(), 0);
}

void TestTaveloProcess::firstStartAndCleanExit()
{
    TUserFolders user(NextName());
    for (int run = 1; run <= 2; ++run) {
        TTavelo tavelo(user, {});
        QVERIFY(tavelo.Started());
        QVERIFY(tavelo.WaitUntilUp());
        for (const char* sub : {"Config", "Crash", "DB", "Device", "Download", "Log", "Temp", "Thumbnail", "Users"})
            QVERIFY2(QFileInfo(user.DataRoot() + QLatin1Char('/') + QLatin1String(sub)).isDir(), sub);
        QSettings appIni(user.DataRoot() + QStringLiteral("/Config/app.ini"), QSettings::IniFormat);
        QCOMPARE(appIni.value(QStringLiteral("Language")).toString(), QStringLiteral("system"));
        const QString instance = user.InstanceName();
        QVERIFY2(kInstancePattern.match(instance).hasMatch(), qPrintable(instance));
        const QString instanceDir = user.DataRoot() + QStringLiteral("/Crash/") + instance;
        const QStringList lines = TUserFolders::ReadText(instanceDir + QLatin1Char('/') + instance
                                                         + QStringLiteral(".log"))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(!lines.isEmpty(), qPrintable(instanceDir));
        QVERIFY2(lines.first().contains(QRegularExpression(
                     QStringLiteral("\\[Info\\] Tavelo Suite Start PID %1 Version 3.1.0.1941 ").arg(tavelo.Pid()))),
                 qPrintable(lines.first()));
        for (const QString& line : lines)
            QVERIFY2(kLinePattern.match(line).hasMatch(), qPrintable(line));
        QCOMPARE(tavelo.Terminate(), 0);
        QVERIFY(!QFileInfo::exists(instanceDir));
        const QString monthly = user.MonthlyText();
        QVERIFY(monthly.startsWith(QStringLiteral("\n\n\n\n")));
        QCOMPARE(monthly.split(QLatin1Char('\n')).count(QString()) - 1, 4 * run);
        QVERIFY(monthly.contains(QStringLiteral("TApplication::OnExit recv exit status: exiting")));
    }
}

void TestTaveloProcess::crashLeavesInstanceFolder()
{
    TUserFolders user(NextName());
    QString crashed;
    {
        TTavelo tavelo(user, {});
        QVERIFY(tavelo.Started());
        QVERIFY(tavelo.WaitUntilUp());
        crashed = user.InstanceName();
        tavelo.Kill();
    }
    QVERIFY(QFileInfo(user.DataRoot() + QStringLiteral("/Crash/") + crashed).isDir());
    TTavelo next(user, {});
    QVERIFY(next.Started());
    QVERIFY(next.WaitUntilUp());
    QVERIFY(user.InstanceName() != crashed);
    QVERIFY(user.MonthlyText().contains(QStringLiteral("TApplication::InitInstance last instance ") + crashed));
    QCOMPARE(next.Terminate(), 0);
    QVERIFY(QFileInfo(user.DataRoot() + QStringLiteral("/Crash/") + crashed).isDir());
}

void TestTaveloProcess::longTextsAreCut()
{
    TUserFolders user(NextName());
    const QString exact = QStringLiteral("tavelo://") + QString(991, QLatin1Char('a'));
    const QString tooLong = QStringLiteral("tavelo://") + QString(992, QLatin1Char('b'));
    TTavelo tavelo(user, {tooLong, QStringLiteral("-main"), exact});
    QVERIFY(tavelo.Started());
    QVERIFY(tavelo.WaitUntilUp());
    const QStringList lines = user.MonthlyText().split(QLatin1Char('\n'));
    auto lineOf = [&lines](const QString& start) {
        for (const QString& line : lines) {
            if (line.contains(QStringLiteral("[Info] ") + start))
                return line.mid(line.indexOf(QStringLiteral("[Info] ")) + 7);
        }
        return QString();
    };
    QCOMPARE(lineOf(exact), exact);
    QCOMPARE(lineOf(tooLong.left(1000)), tooLong.left(1000) + QStringLiteral("......"));
    QCOMPARE(tavelo.Terminate(), 0);
}

void TestTaveloProcess::secondStartHandsOverLink_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("received");
    QTest::newRow("link") << QStringList{QStringLiteral("tavelo://goods?goodsId=42")}
                          << QStringLiteral("tavelo://goods?goodsId=42");
    QTest::newRow("no link") << QStringList() << QStringLiteral("tavelo://focus");
}

void TestTaveloProcess::secondStartHandsOverLink()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, received);
    TUserFolders user(NextName());
    TTavelo first(user, {});
    QVERIFY(first.Started());
    QVERIFY(first.WaitUntilUp());
    const QString firstInstance = user.InstanceName();
    QFileInfo socket(user.SocketPath());
    QVERIFY(socket.exists());
    QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());

    TTavelo second(user, arguments);
    QVERIFY(second.Started());
    QCOMPARE(second.WaitForExit(), 252);
    const QString expected = QStringLiteral("TMainWindow::OnUrlReceived ") + received;
    QTRY_VERIFY_WITH_TIMEOUT(user.MonthlyText().contains(expected), kStartMs);
    // Only the run that went on separated itself in the month's file; the start that handed over did not.
    QCOMPARE(user.MonthlyText().count(QStringLiteral("\n\n\n\n")), 1);
    QVERIFY(user.MonthlyText().startsWith(QStringLiteral("\n\n\n\n")));
    // The running instance stays the one whose folder tells of a crash.
    QCOMPARE(user.InstanceName(), firstInstance);
    QCOMPARE(first.Terminate(), 0);
}

// A stand-in for an instance that is closing: it answers "exiting", then hangs up.
void TestTaveloProcess::secondStartWaitsForExitingInstance()
{
    TUserFolders user(NextName());
    QVERIFY(QDir().mkpath(QFileInfo(user.SocketPath()).path()));
    chmod(QFile::encodeName(QFileInfo(user.SocketPath()).path()).constData(), 0700);
    THeldInstanceLock lock(user);
    QVERIFY(lock.Held());
    QLocalServer closing;
    QVERIFY(closing.listen(user.SocketPath()));
    QLocalSocket* peer = nullptr;
    connect(&closing, &QLocalServer::newConnection, this, [&] {
        peer = closing.nextPendingConnection();
        peer->write("exiting");
        peer->flush();
    });
    TTavelo tavelo(user, {QStringLiteral("tavelo://index")});
    QVERIFY(tavelo.Started());
    QTRY_VERIFY_WITH_TIMEOUT(peer != nullptr, kStartMs);
    QTest::qWait(300);
    QVERIFY(!user.MonthlyText().contains(QStringLiteral("Tavelo Suite Start")));
    // Stop listening first, as a closing instance does: close() unlinks the socket path, which
    // afterwards may already be the new instance's.
    closing.close();
    lock.Release();
    peer->write("exited");
    peer->flush();
    peer->disconnectFromServer();
    QVERIFY(tavelo.WaitUntilUp());
    const QString text = user.MonthlyText();
    QVERIFY(text.contains(QStringLiteral("previous Instance exiting!")));
    QVERIFY(text.contains(QStringLiteral("previous Instance exited!(socket disconnected)")));
    QLocalSocket probe;
    probe.connectToServer(user.SocketPath());
    QVERIFY(probe.waitForConnected(5000));
    probe.abort();
    QCOMPARE(tavelo.Terminate(), 0);
}

// The instance that holds the lock is still starting: a later start waits until it listens, and
// hands its link over instead of taking the socket.
void TestTaveloProcess::secondStartWaitsForAnInstanceNotYetListening()
{
    TUserFolders user(NextName());
    QVERIFY(QDir().mkpath(QFileInfo(user.SocketPath()).path()));
    chmod(QFile::encodeName(QFileInfo(user.SocketPath()).path()).constData(), 0700);
    THeldInstanceLock lock(user);
    QVERIFY(lock.Held());
    TTavelo second(user, {QStringLiteral("tavelo://goods?goodsId=7")});
    QVERIFY(second.Started());
    QTest::qWait(500);
    QVERIFY(second.Running());
    QLocalServer starting;
    QVERIFY(starting.listen(user.SocketPath()));
    QByteArray received;
    connect(&starting, &QLocalServer::newConnection, this, [&] {
        QLocalSocket* peer = starting.nextPendingConnection();
        connect(peer, &QLocalSocket::readyRead, this, [&received, peer] { received += peer->readAll(); });
    });
    QCOMPARE(second.WaitForExit(), 252);
    QTRY_COMPARE_WITH_TIMEOUT(received, QByteArrayLiteral("tavelo://goods?goodsId=7"), kStartMs);
}

// A runtime folder whose socket path would pass the address limit still gives one instance.
void TestTaveloProcess::longRuntimePathKeepsOneInstance()
{
    TUserFolders user(NextName() + QString(110, QLatin1Char('l')));
    QVERIFY(user.SocketPath().toUtf8().size() > 107);
    TTavelo first(user, {});
    QVERIFY(first.Started());
    QVERIFY(first.WaitUntilUp());
    TTavelo second(user, {QStringLiteral("tavelo://goods?goodsId=8")});
    QVERIFY(second.Started());
    QCOMPARE(second.WaitForExit(), 252);
    QTRY_VERIFY_WITH_TIMEOUT(
        user.MonthlyText().contains(QStringLiteral("TMainWindow::OnUrlReceived tavelo://goods?goodsId=8")), kStartMs);
    QCOMPARE(first.Terminate(), 0);
}

void TestTaveloProcess::languageSkinStyleAndFont()
{
    TUserFolders user(NextName());
    QVERIFY(QDir().mkpath(user.DataRoot() + QStringLiteral("/Config")));
    {
        QSettings appIni(user.DataRoot() + QStringLiteral("/Config/app.ini"), QSettings::IniFormat);
        appIni.setValue(QStringLiteral("Language"), QStringLiteral("zh_TW"));
        appIni.setValue(QStringLiteral("Skin"), QStringLiteral("missing"));
    }
    // A stored language is not written back: the file stays as it was, not replaced.
    const QString appIniPath = user.DataRoot() + QStringLiteral("/Config/app.ini");
    const QByteArray appIni = TUserFolders::ReadText(appIniPath).toUtf8();
    struct stat before {
    };
    QVERIFY(stat(QFile::encodeName(appIniPath).constData(), &before) == 0);
    TTavelo tavelo(user, {});
    QVERIFY(tavelo.Started());
    QVERIFY(tavelo.WaitUntilUp());
    struct stat after {
    };
    QVERIFY(stat(QFile::encodeName(appIniPath).constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(TUserFolders::ReadText(appIniPath).toUtf8(), appIni);
    const QString text = user.MonthlyText();
    const QStringList expected = {
        QStringLiteral("TApplication::LoadLanguage load qt_zh_TW.qm "),
        QStringLiteral("TApplication::LoadLanguage load Tavelo_Win_zh_TW.qm "),
        QStringLiteral("TApplication::LoadResource missing.rcc not exists,switch to default.rcc"),
        QStringLiteral("TApplication::LoadResource default.rcc success"),
        QStringLiteral("TApplication::LoadQss :/qss/mainwindow.qss load success"),
        // No program translation is built here: the English fallback's 13 pixels.
        QStringLiteral("TApplication::LoadLanguage load Tavelo_Win_zh_TW.qm fail"),
        QStringLiteral("TApplication::SetFont QFont(微软雅黑,-1,13,"),
    };
    for (const QString& line : expected)
        QVERIFY2(text.contains(line), qPrintable(line));
    QCOMPARE(tavelo.Terminate(), 0);
}

QTEST_GUILESS_MAIN(TestTaveloProcess)
#include "TestTaveloProcess.moc"
