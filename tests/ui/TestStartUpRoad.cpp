// The start of the real Tavelo under Xvfb: the update check runs once the window shows, and the
// login starts only when the check is over, whether the version service answers, stays silent
// or the window is closed while it waits.
#include "tests/fakes/TFakeServices.h"
#include "tests/support/ProgramUpdateStandIn.h"
#include "tests/support/TTavelo.h"
#include "tests/support/TUserFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QtTest>

namespace {
const QString kSystemId = QStringLiteral("0123456789abcdef0123456789abcdef");
const char kCheck[] = "/upgrade/versionserver/openapi/v1/version/checkLatestVersion";
const char kLogin[] = "/own/pls/v1/tavelo/login";
const int kVersionTimeoutMs = 2000;
} // namespace

class TestStartUpRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void checkThenLogin();
    void silentVersionServiceDelaysTheLoginOnly();
    void closeDuringAHeldCheck();

private:
    bool PrepareUser(const TUserFolders& user);
    // The Xvfb display when there is one, with a lowered time-out of the version service.
    QProcessEnvironment Extra() const;
    // The sequence number of the first request of a path, 0 while there is none.
    int FirstSeq(const char* path) const;

    TFakeServices m_fake;
    int m_case = 0;
};

void TestStartUpRoad::initTestCase()
{
    QVERIFY(m_fake.Start({false, kSystemId, QString()}));
}

bool TestStartUpRoad::PrepareUser(const TUserFolders& user)
{
    if (!QDir().mkpath(user.DataRoot() + QStringLiteral("/Config")) || !m_fake.Reset())
        return false;
    m_fake.WriteServerUrls(user.DataRoot() + QStringLiteral("/Config/server.ini"));
    return PointUserUpdateCheckAt(user, m_fake);
}

QProcessEnvironment TestStartUpRoad::Extra() const
{
    QProcessEnvironment extra;
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    extra.insert(QStringLiteral("TAVELO_TEST_VERSION_TIMEOUT_MS"), QString::number(kVersionTimeoutMs));
    return extra;
}

int TestStartUpRoad::FirstSeq(const char* path) const
{
    const QJsonArray requests = m_fake.Requests(QLatin1String(path));
    return requests.isEmpty() ? 0 : requests.first().toObject().value(QLatin1String("seq")).toInt();
}

void TestStartUpRoad::checkThenLogin()
{
    TUserFolders user(QStringLiteral("order%1").arg(++m_case));
    QVERIFY(PrepareUser(user));
    TTavelo tavelo(user, {}, Extra());
    QVERIFY(tavelo.Started());
    QVERIFY(tavelo.WaitUntilUp());
    QTRY_VERIFY_WITH_TIMEOUT(FirstSeq(kLogin) > 0, TTavelo::kStartMs);
    QCOMPARE(m_fake.Requests(QLatin1String(kCheck)).size(), 1);
    QVERIFY(FirstSeq(kCheck) < FirstSeq(kLogin));
    QCOMPARE(m_fake.Requests(QLatin1String(kLogin)).size(), 1);
    QCOMPARE(tavelo.Terminate(), 0);
}

void TestStartUpRoad::silentVersionServiceDelaysTheLoginOnly()
{
    TUserFolders user(QStringLiteral("silent%1").arg(++m_case));
    QVERIFY(PrepareUser(user));
    QVERIFY(m_fake.AddRule(QByteArray(R"({"path": "PATH", "delayMs": 30000})").replace("PATH", kCheck)));
    TTavelo tavelo(user, {}, Extra());
    QVERIFY(tavelo.Started());
    QVERIFY(tavelo.WaitUntilUp());
    QTRY_VERIFY_WITH_TIMEOUT(FirstSeq(kCheck) > 0, TTavelo::kStartMs);
    QElapsedTimer waited;
    waited.start();
    QTRY_VERIFY_WITH_TIMEOUT(FirstSeq(kLogin) > 0, TTavelo::kStartMs);
    const qint64 delay = waited.elapsed();
    qInfo("the login came %lld ms after the check", static_cast<long long>(delay));
    // The lowered time-out, not the service's 30 s; generous for a loaded machine.
    QVERIFY2(delay >= kVersionTimeoutMs - 300, qPrintable(QString::number(delay)));
    QVERIFY2(delay < kVersionTimeoutMs + 6000, qPrintable(QString::number(delay)));
    QCOMPARE(tavelo.Terminate(), 0);
}

void TestStartUpRoad::closeDuringAHeldCheck()
{
    TUserFolders user(QStringLiteral("held%1").arg(++m_case));
    QVERIFY(PrepareUser(user));
    QVERIFY(m_fake.AddRule(QByteArray(R"({"path": "PATH", "delayMs": 30000})").replace("PATH", kCheck)));
    QProcessEnvironment extra = Extra();
    // The service's own time-out, so only the close can end the wait.
    extra.remove(QStringLiteral("TAVELO_TEST_VERSION_TIMEOUT_MS"));
    TTavelo tavelo(user, {}, extra);
    QVERIFY(tavelo.Started());
    QVERIFY(tavelo.WaitUntilUp());
    QTRY_VERIFY_WITH_TIMEOUT(FirstSeq(kCheck) > 0, TTavelo::kStartMs);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(tavelo.Terminate(), 0);
    const qint64 elapsed = timer.elapsed();
    qInfo("closed in %lld ms", static_cast<long long>(elapsed));
    QVERIFY2(elapsed < 3500, qPrintable(QString::number(elapsed)));
    const QString text = user.MonthlyText();
    QCOMPARE(text.count(QStringLiteral("TMainWindow::closeEvent Uninit done")), 1);
    QVERIFY(!text.contains(QStringLiteral("TMenuWidget::StartLogin")));
    QCOMPARE(m_fake.Requests(QLatin1String(kLogin)).size(), 0);
}

QTEST_GUILESS_MAIN(TestStartUpRoad)
#include "TestStartUpRoad.moc"
