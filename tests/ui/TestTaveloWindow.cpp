// The real Tavelo offscreen: links from the command line and from later starts follow the same
// rules, closing ends in bounded time with silent peers, and the program makes a plugged pen
// ready by itself.
#include "tests/device/TDeviceLinkRig.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/support/ProgramUpdateStandIn.h"
#include "tests/support/TFakeOpener.h"
#include "tests/support/TReadyPenUser.h"
#include "tests/support/TTavelo.h"
#include "tests/support/TUserFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {
const QString kSystemId = QStringLiteral("0123456789abcdef0123456789abcdef");
const char kCheck[] = "/upgrade/versionserver/openapi/v1/version/checkLatestVersion";

QString Encoded(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

// The pen's steps among the stand-in's records, in their order: "login" with the pen's
// "deviceId brandId" when it carries them, "devices/<id>", "check <userAccount>".
QStringList PenSteps(const QJsonArray& records)
{
    QStringList steps;
    for (const QJsonValue& value : records) {
        const QJsonObject record = value.toObject();
        const QString path = record.value(QStringLiteral("path")).toString();
        if (path == QLatin1String("/own/pls/v1/tavelo/login")) {
            const QJsonObject body =
                QJsonDocument::fromJson(record.value(QStringLiteral("body")).toString().toUtf8()).object();
            const QString pen = body.value(QStringLiteral("deviceId")).toString();
            steps << (pen.isEmpty()
                          ? QStringLiteral("login")
                          : QStringLiteral("login %1 %2").arg(pen, body.value(QStringLiteral("brandId")).toString()));
        } else if (path.startsWith(QLatin1String("/open/dms/brand-service/v1/devices/"))) {
            steps << path.mid(path.lastIndexOf(QLatin1String("devices/")));
        } else if (path == QLatin1String("/open/dms/brand-service/v1/relations-check")) {
            const QJsonObject checks = record.value(QStringLiteral("checks")).toObject();
            steps << QStringLiteral("check ") + checks.value(QStringLiteral("userAccount")).toString();
        }
    }
    return steps;
}
} // namespace

class TestTaveloWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void linksFollowTheSameRules();
    void closeEndsInTimeWithSilentPeers();
    void terminationWhileTheWindowIsBuilt();
    void connectedPenBecomesReady();
    void rootWithoutSandboxSwitchRunsWithoutWebPages();

private:
    // A user whose server.ini points at the stand-in.
    bool PrepareUser(const TUserFolders& user);
    QProcessEnvironment Extra() const;

    TFakeServices m_fake;
    TFakeOpener m_opener;
    int m_case = 0;
};

void TestTaveloWindow::initTestCase()
{
    QVERIFY(m_fake.Start({false, kSystemId, QString()}));
    QVERIFY(m_opener.IsValid());
}

bool TestTaveloWindow::PrepareUser(const TUserFolders& user)
{
    if (!QDir().mkpath(user.DataRoot() + QStringLiteral("/Config")) || !m_fake.Reset())
        return false;
    m_fake.WriteServerUrls(user.DataRoot() + QStringLiteral("/Config/server.ini"));
    return PointUserUpdateCheckAt(user, m_fake);
}

QProcessEnvironment TestTaveloWindow::Extra() const
{
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("PATH"), QString::fromLocal8Bit(m_opener.PathValue()));
    // Links from outside that act with the account ask first; the user says yes.
    extra.insert(QStringLiteral("TAVELO_TEST_OUTSIDE_ANSWER"), QStringLiteral("yes"));
    return extra;
}

void TestTaveloWindow::linksFollowTheSameRules()
{
    TUserFolders user(QStringLiteral("links%1").arg(++m_case));
    QVERIFY(PrepareUser(user));
    const QString own = m_fake.BaseUrl(QStringLiteral("own"));
    QUrl lookAlike(own);
    lookAlike.setHost(QStringLiteral("localhost"));
    // The start-up link, then the same kinds of link from later starts.
    TTavelo first(user, {QStringLiteral("tavelo://sysbrowser?url=") + Encoded(QStringLiteral("javascript:alert(1)"))},
                  Extra());
    QVERIFY(first.Started());
    QVERIFY(first.WaitUntilUp());
    QTRY_VERIFY_WITH_TIMEOUT(user.MonthlyText().contains(QStringLiteral("refused \"sysbrowser\"")), TTavelo::kStartMs);
    // The update check asked the stand-in, which knows no newer version.
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.Requests(QLatin1String(kCheck)).size(), 1, TTavelo::kStartMs);
    const QStringList later = {
        QStringLiteral("tavelo://url?url=") + Encoded(QStringLiteral("file:///etc/passwd")),
        QStringLiteral("tavelo://httpget?url=") + Encoded(lookAlike.toString() + QStringLiteral("/e2e")),
        QStringLiteral("tavelo://sysbrowser?url=") + Encoded(QStringLiteral("file:///etc/passwd")),
        QStringLiteral("tavelo://httpget?url=") + Encoded(own + QStringLiteral("/e2e")),
        QStringLiteral("tavelo://sysbrowser?url=") + Encoded(QStringLiteral("https://shop.example/e2e")),
    };
    for (const QString& link : later) {
        TTavelo second(user, {link}, Extra());
        QVERIFY(second.Started());
        QCOMPARE(second.WaitForExit(), 252);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.Requests(QStringLiteral("/own/e2e")).size(), 1, TTavelo::kStartMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_opener.Calls(), QStringList{QStringLiteral("1|https://shop.example/e2e")},
                              TTavelo::kStartMs);
    const QString text = user.MonthlyText();
    QCOMPARE(text.count(QStringLiteral("refused \"sysbrowser\"")), 2);
    QCOMPARE(text.count(QStringLiteral("refused \"url\"")), 1);
    QCOMPARE(text.count(QStringLiteral("refused \"httpget\"")), 1);
    // Only the link to the own server was asked about (the look-alike is refused without a question).
    QCOMPARE(text.count(QStringLiteral("confirmed \"httpget\"")), 1);
    // Besides the one allowed GET: the start's report, the update check, its anonymous login and
    // the shop list.
    QCOMPARE(m_fake.Requests().size(), m_fake.Requests(QStringLiteral("/own/e2e")).size()
                                           + m_fake.Requests(QStringLiteral("/mon/openapi/v1/client/startTime")).size()
                                           + m_fake.Requests(QLatin1String(kCheck)).size()
                                           + m_fake.Requests(QStringLiteral("/own/pls/v1/tavelo/login")).size()
                                           + m_fake.Requests(QStringLiteral("/own/pss/v1/shop-list")).size());
    QCOMPARE(first.Terminate(), 0);
}

void TestTaveloWindow::closeEndsInTimeWithSilentPeers()
{
    TUserFolders user(QStringLiteral("close%1").arg(++m_case));
    QVERIFY(PrepareUser(user));
    for (const char* service : {"/mon", "/own", "/open", "/home"})
        QVERIFY(m_fake.AddRule(QStringLiteral(R"({"path": "%1", "prefix": true, "delayMs": 20000})")
                                   .arg(QLatin1String(service))
                                   .toUtf8()));
    // The device link starts on the first login result, so the login itself answers.
    QVERIFY(m_fake.AddRule(R"({"path": "/own/pls/v1/tavelo/login"})"));
    TTavelo tavelo(user, {}, Extra());
    QVERIFY(tavelo.Started());
    QVERIFY(tavelo.WaitUntilUp());
    // devicehub answers the link's start, then stops answering at all. Where another program on
    // this machine holds the link ports, ours is gone already, which is as silent.
    QTRY_VERIFY_WITH_TIMEOUT(user.MonthlyText().contains(QStringLiteral("TDeviceManager::OnInitDone")),
                             TTavelo::kStartMs);
    bool hubsStopped = false;
    for (int pid : user.DeviceHubPids()) {
        QCOMPARE(kill(pid, SIGSTOP), 0);
        hubsStopped = true;
    }
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(tavelo.Terminate(), 0);
    const qint64 elapsed = timer.elapsed();
    qInfo("closed in %lld ms, devicehub %s", static_cast<long long>(elapsed),
          hubsStopped ? "stopped" : "absent (the link ports are held elsewhere)");
    QVERIFY2(elapsed < 3500, qPrintable(QString::number(elapsed)));
    const QString text = user.MonthlyText();
    const int exiting = text.indexOf(QStringLiteral("TApplication::OnExit recv exit status: exiting"));
    const int uninit = text.indexOf(QStringLiteral("TMainWindow::closeEvent Uninit done"));
    QVERIFY(exiting >= 0);
    QVERIFY(uninit > exiting);
    QCOMPARE(text.count(QStringLiteral("TMainWindow::closeEvent Uninit done")), 1);
}

// The start-time report waits up to 500 ms for a silent server while the window is built; a
// termination signal that comes then still closes the window once it exists.
void TestTaveloWindow::terminationWhileTheWindowIsBuilt()
{
    TUserFolders user(QStringLiteral("early%1").arg(++m_case));
    QVERIFY(PrepareUser(user));
    QVERIFY(m_fake.AddRule(R"({"path": "/mon", "prefix": true, "delayMs": 20000})"));
    TTavelo tavelo(user, {}, Extra());
    QVERIFY(tavelo.Started());
    QTRY_VERIFY_WITH_TIMEOUT(user.MonthlyText().contains(QStringLiteral("TAppMonitor::UpLoadStartupTime")),
                             TTavelo::kStartMs);
    QVERIFY(!user.MonthlyText().contains(QStringLiteral("TVersionUpdateWidget::OnRealShowEvent")));
    QCOMPARE(kill(static_cast<pid_t>(tavelo.Pid()), SIGTERM), 0);
    QCOMPARE(tavelo.WaitForExit(10000), 0);
    QVERIFY(user.MonthlyText().contains(QStringLiteral("TMainWindow::closeEvent Uninit done")));
}

// Nobody but the program moves the pen on: its checks run in order before it logs the ready
// status, and pulling the drive takes the pen and the login with it back.
void TestTaveloWindow::connectedPenBecomesReady()
{
    TDeviceLinkRig rig;
    QString error;
    QVERIFY2(rig.Start(&error), qPrintable(error));
    TUserFolders user(QStringLiteral("pen%1").arg(++m_case));
    QVERIFY(PrepareUser(user));
    const QString pen = TDeviceLinkRig::DeviceId();
    QVERIFY(TReadyPenUser::Prepare(m_fake, user, kSystemId, pen));
    TTavelo tavelo(user, {}, Extra());
    QVERIFY(tavelo.Started());
    QVERIFY(tavelo.WaitUntilUp());
    QTRY_VERIFY_WITH_TIMEOUT(user.MonthlyText().contains(QStringLiteral("TDeviceManager::OnInitDone")),
                             TTavelo::kStartMs);
    // Fails, too, when another program holds the device link's fixed ports.
    QVERIFY2(user.MonthlyText().contains(QStringLiteral("TDeviceManager::OnInitDone 0 ")),
             "the device link did not start");
    QVERIFY2(TReadyPenUser::WaitReady(user), qPrintable(PenSteps(m_fake.Requests()).join(QLatin1Char('|'))));
    const QStringList steps = PenSteps(m_fake.Requests());
    QCOMPARE(steps.size(), 4);
    QCOMPARE(steps.mid(0, 3),
             (QStringList{QStringLiteral("login"), QStringLiteral("devices/") + pen, QStringLiteral("check 0")}));
    const QStringList penLogin = steps.at(3).split(QLatin1Char(' '));
    QCOMPARE(penLogin.size(), 3);
    QCOMPARE(penLogin.at(1), pen);
    // The brand id is the number the pen's id begins with.
    QVERIFY(!penLogin.at(2).isEmpty());
    QVERIFY2(pen.startsWith(penLogin.at(2)), qPrintable(steps.at(3)));

    const int before = user.MonthlyText().size();
    QVERIFY(rig.SetDrivePresent(false));
    QTRY_VERIFY_WITH_TIMEOUT(user.MonthlyText().mid(before).contains(TReadyPenUser::LoginLine(2)), 20000);
    const QString after = user.MonthlyText().mid(before);
    const int gone = after.indexOf(TReadyPenUser::StatusLine(0));
    QVERIFY2(gone >= 0 && gone < after.indexOf(TReadyPenUser::LoginLine(2)), qPrintable(after));
    QCOMPARE(tavelo.Terminate(), 0);
}

// As root the web engine would end the process at its first page: the program says so on standard
// error and in the log before any web view exists, and runs on.
void TestTaveloWindow::rootWithoutSandboxSwitchRunsWithoutWebPages()
{
    if (geteuid() != 0)
        QSKIP("only a process of root meets the web engine's refusal");
    TUserFolders user(QStringLiteral("root%1").arg(++m_case));
    QVERIFY(PrepareUser(user));
    QProcessEnvironment env = user.Environment();
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    QProcess tavelo;
    tavelo.setProcessEnvironment(env);
    tavelo.start(qEnvironmentVariable("TAVELO_BIN_DIR") + QStringLiteral("/Tavelo"), QStringList());
    QVERIFY(tavelo.waitForStarted(TTavelo::kStartMs));
    const QString said = QStringLiteral("web pages and Flash items are disabled: the embedded web engine cannot run "
                                        "as root");
    QByteArray error;
    QTRY_VERIFY_WITH_TIMEOUT((error += tavelo.readAllStandardError(), QString::fromUtf8(error).contains(said)),
                             TTavelo::kStartMs);
    QTRY_VERIFY_WITH_TIMEOUT(user.MonthlyText().contains(QStringLiteral("TWebEngineGate::Check")), TTavelo::kStartMs);
    QVERIFY(user.MonthlyText().contains(said));
    // The gate comes before the window; the window comes up and stays.
    QTRY_VERIFY_WITH_TIMEOUT(user.MonthlyText().contains(QStringLiteral("TCenterWidget::GetPage")), TTavelo::kStartMs);
    QVERIFY(user.MonthlyText().indexOf(QStringLiteral("TWebEngineGate::Check"))
            < user.MonthlyText().indexOf(QStringLiteral("TCenterWidget::GetPage")));
    QVERIFY(user.MonthlyText().contains(QStringLiteral("The shop page is disabled")));
    QCOMPARE(tavelo.state(), QProcess::Running);
    tavelo.terminate();
    QVERIFY(tavelo.waitForFinished(TTavelo::kStartMs));
    QCOMPARE(tavelo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tavelo.exitCode(), 0);
    user.EndDeviceHub();
}

QTEST_GUILESS_MAIN(TestTaveloWindow)
#include "TestTaveloWindow.moc"
