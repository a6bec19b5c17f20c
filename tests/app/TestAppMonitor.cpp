/*
 * Drives TAppMonitor's start-up and shut-down reports against a local fake server and checks what
 * arrives and how long each call blocks. The tests send a report through the shared TAppMonitor
 * instance, then read the recorded request back with LastBody. Rules added to the fake server
 * delay, drop or spoil its replies. The monitor lives across all tests, so their order matters,
 * while the fake services are reset before each one.
 */
#include "app/TAppMonitor.h"
#include "app/TCommonApp.h"
#include "platform/qt/UserSettings.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/support/THttpTestConfig.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

namespace {
const QString kStartPath = QStringLiteral("/mon/openapi/v1/client/startTime");
const QString kShutdownPath = QStringLiteral("/mon/openapi/v1/client/shutdownTime");
// A report waits about 500 ms for its reply; this leaves room for a busy machine, not for a
// second wait.
constexpr qint64 kReportBoundMs = 1000;
} // namespace

// Usage reports against the stand-in's usage-statistics server.
class TestAppMonitor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    // Qt Test runs the slots in the order they are declared. This one has to stay first, before
    // another test sends a start-up report through the shared monitor.
    void shutdownWithoutStartupCountsFromProcessStart();
    void reportsCarryTheStableClientId();
    void eachReportReturnsInAboutHalfASecond_data();
    void eachReportReturnsInAboutHalfASecond();
    void lateReplyDoesNotCutTheNextReportShort();

private:
    QJsonObject LastBody(const QString& path) const;

    TFakeServices m_fake;
};

void TestAppMonitor::initTestCase()
{
    QVERIFY(m_fake.Start({}));
}

// Called before every test and every data row, so each row begins with reset services.
void TestAppMonitor::init()
{
    QVERIFY(THttpTestConfig::ResetFakeServices(m_fake));
}

void TestAppMonitor::cleanupTestCase()
{
    TAppMonitor::Shutdown();
}

// Takes the newest request recorded for the path and parses its body text as JSON. No request and
// an unreadable body both give an empty object, in which every field lookup comes back undefined.
QJsonObject TestAppMonitor::LastBody(const QString& path) const
{
    const QJsonArray records = m_fake.Requests(path);
    if (records.isEmpty())
        return {};
    const QString body = records.last().toObject().value(QStringLiteral("body")).toString();
    return QJsonDocument::fromJson(body.toUtf8()).object();
}

void TestAppMonitor::shutdownWithoutStartupCountsFromProcessStart()
{
    QVERIFY(TAppMonitor::Instance()->UpLoadShutdownTime(0));
    const QJsonObject body = LastBody(kShutdownPath);
    // A missing field would read as 0 and pass the range check below, so the type is checked
    // first.
    QVERIFY(body.value(QStringLiteral("runtime")).isDouble());
    const double runtime = body.value(QStringLiteral("runtime")).toDouble();
    // A start time left at zero would give a runtime of decades in seconds, far above the limit of
    // one hour.
    QVERIFY2(runtime >= 0 && runtime < 3600, qPrintable(QString::number(runtime)));
    QCOMPARE(body.value(QStringLiteral("shutdownCode")).toString(), QStringLiteral("0"));
    QCOMPARE(body.value(QStringLiteral("shutdownReason")).toString(), QString());
}

void TestAppMonitor::reportsCarryTheStableClientId()
{
    TAppMonitor* monitor = TAppMonitor::Instance();
    QVERIFY(monitor->UpLoadStartupTime());
    const QJsonObject start = LastBody(kStartPath);
    const QString id = start.value(QStringLiteral("clientId")).toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch(), qPrintable(id));
    QCOMPARE(monitor->GetClientUUID(), id);
    // Opens the settings store on its own to show that the id was saved and not just kept in
    // memory.
    const auto settings = platform::OpenUserSettings(QStringLiteral("Korvane"), QCoreApplication::applicationName());
    QCOMPARE(settings->value(QStringLiteral("ClientUUID")).toString(), id);
    QCOMPARE(start.value(QStringLiteral("clientFlag")).toString(), QCoreApplication::applicationName());
    QCOMPARE(start.value(QStringLiteral("clientVersion")).toString(), QStringLiteral("3.1.0.1941"));
    QVERIFY(start.contains(QStringLiteral("publisherId")));
    const QString system = start.value(QStringLiteral("systemInfo")).toString();
    // Matches text such as "Linux 64 bit1920*1080": a name, the word size, then two numbers that
    // follow "bit" without a space.
    QVERIFY2(QRegularExpression(QStringLiteral("^.+ (32|64) bit\\d+\\*\\d+$")).match(system).hasMatch(),
             qPrintable(system));
    const QJsonObject record = m_fake.Requests(kStartPath).last().toObject();
    // Looks at the raw text, because parsing would lose the layout: a line break and four spaces
    // before a key mean indented JSON.
    QVERIFY(record.value(QStringLiteral("body")).toString().contains(QLatin1String("\n    \"")));
    QCOMPARE(record.value(QStringLiteral("headers")).toObject().value(QStringLiteral("content-type")).toString(),
             QStringLiteral("application/json"));

    // Code 1 is reported with the reason "crash", while code 0 in the first test has an empty
    // reason.
    QVERIFY(monitor->UpLoadShutdownTime(1));
    const QJsonObject stop = LastBody(kShutdownPath);
    QCOMPARE(stop.value(QStringLiteral("clientId")).toString(), id);
    QCOMPARE(stop.value(QStringLiteral("shutdownCode")).toString(), QStringLiteral("1"));
    QCOMPARE(stop.value(QStringLiteral("shutdownReason")).toString(), QStringLiteral("crash"));
    QVERIFY(stop.value(QStringLiteral("runtime")).toDouble() < 60);
    QVERIFY(!stop.contains(QStringLiteral("systemInfo")));
}

void TestAppMonitor::eachReportReturnsInAboutHalfASecond_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<QString>("monServer"); // empty: the stand-in's
    QTest::newRow("slow server") << QByteArray(R"({"path": "/mon", "prefix": true, "delayMs": 5000})") << QString();
    QTest::newRow("dropped connection") << QByteArray(R"({"path": "/mon", "prefix": true, "mode": "drop"})")
                                        << QString();
    QTest::newRow("not JSON") << QByteArray(R"({"path": "/mon", "prefix": true, "mode": "nonjson"})") << QString();
    QTest::newRow("refused") << QByteArray() << QStringLiteral("http://127.0.0.1:%1").arg(TFakeServices::FreePort());
    // One space is not empty, so the test does write the setting, and trimming turns it into a
    // blank address.
    QTest::newRow("no server address") << QByteArray() << QStringLiteral(" ");
}

// Both reports must answer true within the bound, whatever the server does. In the slow row the
// reply takes 5000 ms, so a call that waited for it would far exceed the 1000 ms allowed.
void TestAppMonitor::eachReportReturnsInAboutHalfASecond()
{
    QFETCH(QByteArray, rule);
    QFETCH(QString, monServer);
    if (!rule.isEmpty())
        QVERIFY(m_fake.AddRule(rule));
    if (!monServer.isEmpty())
        THttpTestConfig::SetServerValue(QStringLiteral("url/monserver"), monServer.trimmed());
    TAppMonitor* monitor = TAppMonitor::Instance();
    QElapsedTimer watch;
    watch.start();
    QVERIFY(monitor->UpLoadStartupTime());
    QVERIFY2(watch.elapsed() < kReportBoundMs, qPrintable(QString::number(watch.elapsed())));
    watch.restart();
    QVERIFY(monitor->UpLoadShutdownTime(0));
    QVERIFY2(watch.elapsed() < kReportBoundMs, qPrintable(QString::number(watch.elapsed())));
}

// The start-up reply comes after its wait has ended, during the shut-down report's wait: the
// shut-down report still takes its own reply.
void TestAppMonitor::lateReplyDoesNotCutTheNextReportShort()
{
    // The start-up call gives up after about 500 ms, so its reply at 600 ms lands roughly 100 ms
    // into the shut-down wait, ahead of that report's own reply at 150 ms.
    QVERIFY(m_fake.AddRule(R"({"path": "/mon/openapi/v1/client/startTime", "delayMs": 600})"));
    QVERIFY(m_fake.AddRule(R"({"path": "/mon/openapi/v1/client/shutdownTime", "delayMs": 150})"));
    TAppMonitor* monitor = TAppMonitor::Instance();
    QVERIFY(monitor->UpLoadStartupTime());
    // Announced before the call, as Qt Test needs. The test fails if this message never comes,
    // which is how it proves that the shut-down reply was handled before the wait ended.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^TAppMonitor::OnUpLoadShutdownTimeFinished")));
    QVERIFY(monitor->UpLoadShutdownTime(0));
}

QTEST_MAIN(TestAppMonitor)
#include "TestAppMonitor.moc"
