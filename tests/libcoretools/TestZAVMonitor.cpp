/*
 * Sends start-up and shut-down reports to a fake service and checks what arrives there and what is
 * logged. The service keeps its requests for the whole run, so the counts passed to LastBody
 * include those of earlier tests and depend on the declared order. A capturing message handler
 * collects log lines for outcomes that leave no request to inspect. The last test releases the
 * library, so a test that expects a report cannot follow it.
 */
#include "libcoretools/TZAVMonitor.h"
#include "libcoretools/TZAVMonitorImpl.h"
#include "libcoretools/TZAVSupport.h"
#include "libcoretools/TZAVTools.h"
#include "tests/libcoretools/CoreToolsTestRecord.h"
#include "tests/support/CoreToolsFakeServices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

namespace {
QStringList g_messages;
// Kept so that captured lines still reach the test log, and so that the handler can be put back at
// the end.
QtMessageHandler g_previous = nullptr;

void Capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_messages.append(message);
    g_previous(type, context, message);
}

const char kStart[] = "/mon/openapi/v1/client/startTime";
const char kShutdown[] = "/mon/openapi/v1/client/shutdownTime";
} // namespace

// Start-up and shut-down reports at the stand-in's monitor service.
class TestZAVMonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shutdownWithoutStartup();
    void startupBody();
    void clientFlagOfOtherType();
    void nonJsonReplyIsLogged();
    void replyPastTheCapIsCut();
    void nothingWithoutAddress();
    void nothingAfterRelease();
    void cleanupTestCase();

private:
    QJsonObject LastBody(const char* path, int count);

    TFakeServices m_fakes;
};

void TestZAVMonitor::initTestCase()
{
    g_previous = qInstallMessageHandler(Capture);
    QVERIFY(m_fakes.Start(TFakeServices::TOptions()));
    TZAVSupport::Create(MainProgramRecord());
    PointCommonAddressesAt(m_fakes);
}

void TestZAVMonitor::cleanupTestCase()
{
    qInstallMessageHandler(g_previous);
}

// Polls for up to 100 x 50 ms, about five seconds, until the path has count requests, and returns
// the body of the last one. A wrong count, including one report too many, gives an empty object,
// which fails the caller's checks.
QJsonObject TestZAVMonitor::LastBody(const char* path, int count)
{
    for (int i = 0; i < 100 && m_fakes.Requests(QLatin1String(path)).size() < count; ++i)
        QTest::qWait(50);
    if (m_fakes.Requests(QLatin1String(path)).size() != count)
        return QJsonObject();
    const QJsonObject record = m_fakes.Requests(QLatin1String(path)).last().toObject();
    const QString body = record.value(QLatin1String("body")).toString();
    // Qt's indented JSON format starts nested lines with four spaces, so a compact body is
    // rejected here.
    if (!body.contains(QLatin1String("\n    ")))
        return QJsonObject();
    return QJsonDocument::fromJson(body.toUtf8()).object();
}

void TestZAVMonitor::shutdownWithoutStartup()
{
    TZAVMonitor::ReportAppShutdownTime();
    const QJsonObject body = LastBody(kShutdown, 1);
    // QJsonObject returns its keys sorted, so this one string checks the exact set of fields
    // whatever order they were sent in.
    QCOMPARE(body.keys().join(QLatin1Char(',')),
             QStringLiteral("clientFlag,clientId,clientVersion,runtime,shutdownCode,shutdownReason"));
    QVERIFY(body.value(QLatin1String("runtime")).toInt() >= 0);
    QVERIFY(body.value(QLatin1String("runtime")).toInt() < 600);
    // The defaults -1 and "x" tell a missing or wrongly typed field from a real 0 or empty string.
    QCOMPARE(body.value(QLatin1String("shutdownCode")).toInt(-1), 0);
    QCOMPARE(body.value(QLatin1String("shutdownReason")).toString(QStringLiteral("x")), QString());
    // The log line can come later than the request's arrival at the service, so it is awaited.
    QTRY_VERIFY(g_messages.contains(QStringLiteral("TZAVMonitorImpl report app shutdown time successed.")));
}

void TestZAVMonitor::startupBody()
{
    TZAVMonitor::ReportAppStartupTime();
    const QJsonObject body = LastBody(kStart, 1);
    QProcess probe;
    // The id has to be the same in another process, which a value made up on each run would not
    // be. The length check further down rules out that both are merely empty.
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/CoreToolsUuidProbe"), QStringList());
    QVERIFY(probe.waitForFinished(20000));
    const QString otherProcess = QString::fromLatin1(probe.readAllStandardOutput()).trimmed();
    const QJsonObject expected{{QStringLiteral("publisherId"), QString()},
                               {QStringLiteral("clientFlag"), QStringLiteral("Tavelo")},
                               {QStringLiteral("clientVersion"), QStringLiteral("3.1.0.1941")},
                               {QStringLiteral("clientId"), otherProcess},
                               {QStringLiteral("systemInfo"), QString(TZAVTools::GetOSName() + TZAVTools::GetSysBits()
                                                                      + TZAVTools::GetResolution())}};
    QCOMPARE(body, expected);
    QCOMPARE(otherProcess.size(), 32);
    TZAVMonitor::ReportAppShutdownTime();
    // Counted from the start-up report just sent, not from the library's load.
    const int runtime = LastBody(kShutdown, 2).value(QLatin1String("runtime")).toInt(-1);
    QVERIFY2(runtime >= 0 && runtime <= 5, qPrintable(QString::number(runtime)));
}

void TestZAVMonitor::clientFlagOfOtherType()
{
    TZAVSupportParam other = MainProgramRecord();
    other.clientType = 5;
    // Creating again replaces the record in use; the usual one is put back at the end because
    // later tests need it.
    TZAVSupport::Create(other);
    TZAVMonitor::ReportAppStartupTime();
    QCOMPARE(LastBody(kStart, 2).value(QLatin1String("clientFlag")).toString(QStringLiteral("x")), QString());
    TZAVSupport::Create(MainProgramRecord());
}

void TestZAVMonitor::nonJsonReplyIsLogged()
{
    // The rule applies to one request, so the tests that follow get normal replies again.
    QVERIFY(m_fakes.AddRule(R"({"path": "/mon/openapi/v1/client/startTime", "mode": "nonjson", "times": 1})"));
    g_messages.clear();
    TZAVMonitor::ReportAppStartupTime();
    QTRY_VERIFY(!g_messages.filter(QStringLiteral("report app startup time failed, error:[")).isEmpty());
}

void TestZAVMonitor::replyPastTheCapIsCut()
{
    // 16777217 is 16 MiB plus one byte, the smallest body that exceeds the cap.
    QVERIFY(m_fakes.AddRule(R"({"path": "/mon/openapi/v1/client/startTime", "bodySize": 16777217, "times": 1})"));
    g_messages.clear();
    TZAVMonitor::ReportAppStartupTime();
    QTRY_VERIFY(!g_messages.filter(QStringLiteral("time failed, error:[reply larger than 16777216 bytes]")).isEmpty());
}

void TestZAVMonitor::nothingWithoutAddress()
{
    TZAVRegedit::BeginGroup(QStringLiteral("Common"));
    TZAVRegedit::SetValue(QStringLiteral("MonitorServerUrl"), QString());
    TZAVRegedit::EndGroup();
    g_messages.clear();
    TZAVMonitor::ReportAppStartupTime();
    // Checked without waiting: the refusal has to be logged before the call returns.
    QCOMPARE(g_messages.filter(QStringLiteral("not sent: no address")).size(), 1);
    PointCommonAddressesAt(m_fakes);
}

void TestZAVMonitor::nothingAfterRelease()
{
    const int before = m_fakes.Requests(QLatin1String(kStart)).size();
    TZAVSupport::Release();
    g_messages.clear();
    TZAVMonitor::ReportAppStartupTime();
    TZAVMonitor::ReportAppShutdownTime();
    QCOMPARE(g_messages.filter(QStringLiteral("not sent")).size(), 2);
    // A report sent by mistake would take a moment to arrive, so the count is compared only after
    // a pause.
    QTest::qWait(300);
    QCOMPARE(m_fakes.Requests(QLatin1String(kStart)).size(), before);
}

QTEST_GUILESS_MAIN(TestZAVMonitor)
#include "TestZAVMonitor.moc"
