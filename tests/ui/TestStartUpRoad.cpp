// The start of the real Tavelo under Xvfb: the update check runs once the window shows, and the
// login starts only when the check is over, whether the version service answers, stays silent
// or the window is closed while it waits; then the shop's home page and the start-up record.
#include "tests/fakes/TFakeServices.h"
#include "tests/support/ProgramUpdateStandIn.h"
#include "tests/support/TTavelo.h"
#include "tests/support/TUserFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kSystemId = QStringLiteral("0123456789abcdef0123456789abcdef");
// The paths are plain char arrays because they serve both as QLatin1String and as the replacement
// text in QByteArray rules.
const char kCheck[] = "/upgrade/versionserver/openapi/v1/version/checkLatestVersion";
const char kLogin[] = "/own/pls/v1/tavelo/login";
const char kCollect[] = "/own/data-collection/v1/handle";
// Used twice: handed to the program as its time-out and taken as the base of the limits for the
// measured delay.
const int kVersionTimeoutMs = 2000;
} // namespace

class TestStartUpRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void checkLoginHomeThenStartUpRecord();
    void silentVersionServiceDelaysTheLoginOnly();
    void closeDuringAHeldCheck();

private:
    bool PrepareUser(const TUserFolders& user);
    // The Xvfb display when there is one, with a lowered time-out of the version service.
    QProcessEnvironment Extra() const;
    // The sequence number of the first request of a path, 0 while there is none.
    int FirstSeq(const char* path) const;
    // The sequence numbers of the requests below the shop's home, and of the start-up records.
    QList<int> HomePageSeqs() const;
    QList<int> StartUpRecordSeqs() const;

    QTemporaryDir m_pages;
    TFakeServices m_fake;
    // Raised before each use, so a full run gets the distinct user names "order1", "silent2" and
    // "held3".
    int m_case = 0;
};

void TestStartUpRoad::initTestCase()
{
    QFile index(m_pages.filePath(QStringLiteral("index.html")));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("<!DOCTYPE html><html><head><title>Shop</title></head><body>Shop</body></html>");
    index.close();
    QVERIFY(m_fake.Start({false, kSystemId, m_pages.path()}));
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
    // Without a DISPLAY the platform setting is left alone, so the tests can also run where there
    // is no X server.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    extra.insert(QStringLiteral("TAVELO_TEST_VERSION_TIMEOUT_MS"), QString::number(kVersionTimeoutMs));
    return extra;
}

// The 0 lets callers poll with "> 0". In an order check it would pass as the smaller number, so
// the presence of the request has to be verified as well.
int TestStartUpRoad::FirstSeq(const char* path) const
{
    const QJsonArray requests = m_fake.Requests(QLatin1String(path));
    return requests.isEmpty() ? 0 : requests.first().toObject().value(QLatin1String("seq")).toInt();
}

QList<int> TestStartUpRoad::HomePageSeqs() const
{
    QList<int> seqs;
    for (const QJsonValue& value : m_fake.Requests()) {
        const QJsonObject record = value.toObject();
        if (record.value(QLatin1String("service")).toString() == QLatin1String("home"))
            seqs << record.value(QLatin1String("seq")).toInt();
    }
    return seqs;
}

// Other records can arrive at the same path, so the type inside the body decides. The body is JSON
// stored as a string and needs a second parse; if that fails, the object is empty, its type is ""
// and the record is passed over.
QList<int> TestStartUpRoad::StartUpRecordSeqs() const
{
    QList<int> seqs;
    for (const QJsonValue& value : m_fake.Requests(QLatin1String(kCollect))) {
        const QJsonObject record = value.toObject();
        const QJsonObject body =
            QJsonDocument::fromJson(record.value(QLatin1String("body")).toString().toUtf8()).object();
        if (body.value(QLatin1String("type")).toString() == QLatin1String("qv_tavelo_startup"))
            seqs << record.value(QLatin1String("seq")).toInt();
    }
    return seqs;
}

void TestStartUpRoad::checkLoginHomeThenStartUpRecord()
{
    TUserFolders user(QStringLiteral("order%1").arg(++m_case));
    QVERIFY(PrepareUser(user));
    TTavelo tavelo(user, {}, Extra());
    QVERIFY(tavelo.Started());
    QVERIFY(tavelo.WaitUntilUp());
    // The start-up record is the last step of the sequence, so once it is there the earlier
    // requests can be checked without further waiting.
    QTRY_VERIFY_WITH_TIMEOUT(!StartUpRecordSeqs().isEmpty(), 30000);
    QCOMPARE(m_fake.Requests(QLatin1String(kCheck)).size(), 1);
    QCOMPARE(m_fake.Requests(QLatin1String(kLogin)).size(), 1);
    QVERIFY(!HomePageSeqs().isEmpty());
    // The count of one check above rules out a 0 from FirstSeq, which would satisfy this
    // comparison without any request.
    QVERIFY(FirstSeq(kCheck) < FirstSeq(kLogin));
    QVERIFY(FirstSeq(kLogin) < HomePageSeqs().first());
    QVERIFY(HomePageSeqs().first() < StartUpRecordSeqs().first());
    // Gives a second, unwanted record time to arrive before the count is taken.
    QTest::qWait(1000);
    QCOMPARE(StartUpRecordSeqs().size(), 1);
    QCOMPARE(tavelo.Terminate(), 0);
}

void TestStartUpRoad::silentVersionServiceDelaysTheLoginOnly()
{
    TUserFolders user(QStringLiteral("silent%1").arg(++m_case));
    QVERIFY(PrepareUser(user));
    // PATH is replaced by the check's path, so only this request is held for 30 s; the login is
    // answered as usual.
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
    // With a time-out of 2000 ms the accepted range is 1700 to 7999 ms. The 300 ms below are
    // needed because polling notices the check a little after the program began to wait.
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
    // The close has to fall into the held request, so the test waits until the check has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(FirstSeq(kCheck) > 0, TTavelo::kStartMs);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(tavelo.Terminate(), 0);
    const qint64 elapsed = timer.elapsed();
    qInfo("closed in %lld ms", static_cast<long long>(elapsed));
    // The answer is held for 30000 ms, so an end within 3500 ms shows that the close broke off the
    // wait.
    QVERIFY2(elapsed < 3500, qPrintable(QString::number(elapsed)));
    // Read after the process has ended, so the log is complete and a missing line is really
    // missing.
    const QString text = user.MonthlyText();
    QCOMPARE(text.count(QStringLiteral("TMainWindow::closeEvent Uninit done")), 1);
    // A check broken off by the close must not count as a finished one, which would start the
    // login during shutdown.
    QVERIFY(!text.contains(QStringLiteral("TMenuWidget::StartLogin")));
    QCOMPARE(m_fake.Requests(QLatin1String(kLogin)).size(), 0);
}

// The windows belong to the child process; this one needs only an event loop, so no GUI
// application is created.
QTEST_GUILESS_MAIN(TestStartUpRoad)
#include "TestStartUpRoad.moc"
