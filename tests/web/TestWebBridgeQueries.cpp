// The bridge's server queries against the ticketed stand-in: bound pens, brands, one pen and
// loss reports, with their chains of requests.
#include "app/THttpRequestManager.h"
#include "library/TLoginManager.h"
#include "tests/library/TAccountRig.h"
#include "tests/support/TLogSpy.h"
#include "web/TWebChannelObject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The device and brand paths end in a slash because an id is appended to them. The relations path
// is complete and takes its user in the query.
const char* kRelations = "/open/dms/brand-service/v1/relations";
const char* kDevices = "/open/dms/brand-service/v1/devices/";
const char* kBrands = "/open/dms/brand-service/v1/brands/";

QByteArray Rule(const QString& path, const QJsonValue& body, const char* method = "GET", int delayMs = 0)
{
    QJsonObject rule{{L("path"), path}, {L("method"), L(method)}, {L("body"), body}};
    if (delayMs > 0)
        rule.insert(L("delayMs"), delayMs);
    return QJsonDocument(rule).toJson(QJsonDocument::Compact);
}

// The result word is spelt Success here, SUCCESS in the list of bound pens and success in the loss
// reports. The spelling matters: a list that says success in lower case counts as failed.
QJsonObject Device(const char* brand, const char* model, int status)
{
    return {{L("resultMsg"), L("Success")},
            {L("data"), QJsonObject{{L("brandCode"), L(brand)},
                                    {L("brandName"), QString(L("Brand ") + L(brand))},
                                    {L("modelName"), L(model)},
                                    {L("status"), status}}}};
}

QJsonObject Bound(const QStringList& ids, const char* resultMsg = "SUCCESS")
{
    QJsonArray data;
    for (const QString& id : ids)
        data.append(QJsonObject{{L("deviceId"), id}});
    return {{L("resultMsg"), L(resultMsg)}, {L("data"), data}};
}

// Text that is not a JSON array gives an empty array, so a wrong answer fails on its size or
// content.
QJsonArray Array(const QVariant& text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).array();
}

} // namespace

class TestWebBridgeQueries : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void boundDevices_data();
    void boundDevices();
    void boundDevicesEncodeTheirIds();
    void brands();
    void lossStatus_data();
    void lossStatus();
    void deviceQueries();
    void refusedOrSilentStepsEndTheChain();

private:
    TWebChannelObject* NewBridge();
    void SetUser(const QString& userId);
    QStringList Paths(const char* prefix);

    TAccountRig m_rig;
    TLogSpy m_log;
    TWebChannelObject* m_bridge = nullptr;
};

void TestWebBridgeQueries::initTestCase()
{
    m_log.Install();
    qRegisterMetaType<QNetworkReply::NetworkError>();
    // A silent server ends a step after this transfer time-out.
    qputenv("TAVELO_TEST_ACCOUNT_TIMEOUT_MS", "700");
    QVERIFY(m_rig.Start());
    // Comes after Start, because NewBridge asks the running rig for its base address.
    m_bridge = NewBridge();
}

void TestWebBridgeQueries::init()
{
    QVERIFY(m_rig.Reset());
    // Some tests change the user, and its id is part of the requests that are checked.
    SetUser(L("u-alice"));
    m_log.Clear();
}

void TestWebBridgeQueries::cleanupTestCase()
{
    // The request manager is shut down here while the application object still exists, not during
    // static destruction.
    THttpRequestManager::Shutdown();
}

// The trusted origin and the page reported by the provider come from the same base address, so
// calls pass the origin gate. The address is captured by value because the provider outlives this
// function, and the fixture owns the bridge as its parent.
TWebChannelObject* TestWebBridgeQueries::NewBridge()
{
    auto* bridge = new TWebChannelObject(this);
    const QString home = m_rig.Fake().BaseUrl(L("home"));
    bridge->SetOrigins(TTrustedOrigins(home, QString()));
    bridge->SetOriginProvider([home]() { return QUrl(home + L("/index.html")); });
    return bridge;
}

// Only the user id varies. It is what the server gets as userAccount, both in the query for bound
// pens and in the loss report.
void TestWebBridgeQueries::SetUser(const QString& userId)
{
    TUserInfo user = TAccountRig::User("alice", "alice-pw");
    user.userId = userId;
    TLoginManager::Instance()->SetCurrentUser(user);
}

// Paths come back in recorded form with escapes such as %2F intact, so a test can see how an id
// was sent. The match is by beginning, so a shorter prefix also finds longer paths.
QStringList TestWebBridgeQueries::Paths(const char* prefix)
{
    QStringList paths;
    for (const QJsonValue& record : m_rig.Fake().Requests()) {
        const QString path = record.toObject().value(L("path")).toString();
        if (path.startsWith(L(prefix)))
            paths.append(path);
    }
    return paths;
}

void TestWebBridgeQueries::boundDevices_data()
{
    QTest::addColumn<QJsonObject>("bound");
    QTest::addColumn<QStringList>("expected");
    // The server reports a failure for d2 below; that costs this one item, and the chain goes on
    // to d3.
    QTest::newRow("second of three fails") << Bound({L("d1"), L("d2"), L("d3")}) << QStringList{L("d1"), L("d3")};
    QTest::newRow("lower-case success") << Bound({L("d1")}, "success") << QStringList();
    QTest::newRow("empty list") << Bound({}) << QStringList();
    // As a path segment two dots would mean the parent directory. The id must not be sent at all,
    // yet the pen after it is still asked for.
    QTest::newRow("dot dot fails its item") << Bound({L(".."), L("d1")}) << QStringList{L("d1")};
}

void TestWebBridgeQueries::boundDevices()
{
    QFETCH(QJsonObject, bound);
    QFETCH(QStringList, expected);
    QVERIFY(m_rig.Fake().AddRule(Rule(L(kRelations), bound)));
    QVERIFY(m_rig.Fake().AddRule(Rule(L(kDevices) + L("d1"), Device("b1", "M1", 1))));
    QVERIFY(m_rig.Fake().AddRule(Rule(L(kDevices) + L("d2"), QJsonObject{{L("resultMsg"), L("FAIL")}})));
    QVERIFY(m_rig.Fake().AddRule(Rule(L(kDevices) + L("d3"), Device("b3", "M3", 0))));
    QSignalSpy spy(m_bridge, &TWebChannelObject::SigNotifyJSgetMyDeviceInfo);
    // The return value is an empty array at once; the real list arrives in the signal.
    QCOMPARE(m_bridge->JSgetMyDeviceInfo(), L("[]"));
    QVERIFY(TAccountRig::Wait(spy));
    const QJsonArray items = Array(spy.first().first());
    QStringList ids;
    for (const QJsonValue& item : items)
        ids.append(item.toObject().value(L("deviceId")).toString());
    QCOMPARE(ids, expected);
    // Every row that expects pens has d1 first, so these values come from its rule. The page sees
    // the server's brandCode as brandId and its modelName as name.
    if (!expected.isEmpty()) {
        const QJsonObject first = items.first().toObject();
        QCOMPARE(first.value(L("brandId")).toString(), L("b1"));
        QCOMPARE(first.value(L("name")).toString(), L("M1"));
        QCOMPARE(first.value(L("status")).toInt(), 1);
    }
    QVERIFY(!Paths(kDevices).contains(L(kDevices) + L("..")));
    QVERIFY(!m_bridge->IsOwnRequester(nullptr));
}

void TestWebBridgeQueries::boundDevicesEncodeTheirIds()
{
    // Unescaped, this id would end at the ampersand and leave b as a parameter of its own. The
    // query must carry a%26b.
    SetUser(L("a&b"));
    // The slashes have to travel as %2F, so that the id stays one segment below the devices path
    // instead of naming other resources.
    QVERIFY(m_rig.Fake().AddRule(Rule(L(kRelations), Bound({L("x/../relations-unbind")}))));
    QSignalSpy spy(m_bridge, &TWebChannelObject::SigNotifyJSgetMyDeviceInfo);
    m_bridge->JSgetMyDeviceInfo();
    QVERIFY(TAccountRig::Wait(spy));
    QCOMPARE(spy.first().first().toString(), L("[]"));
    const QJsonObject relations = m_rig.Last(L(kRelations));
    QVERIFY2(relations.value(L("query")).toString().contains(L("userAccount=a%26b")), qPrintable(m_rig.Dump()));
    QVERIFY(Paths(kDevices).contains(L(kDevices) + L("x%2F..%2Frelations-unbind")));
    QVERIFY(Paths("/open/dms/brand-service/v1/relations-unbind").isEmpty());
}

void TestWebBridgeQueries::brands()
{
    QSignalSpy spy(m_bridge, &TWebChannelObject::SigNotifyJSgetBrandInfo);
    // These three calls end while the parameter is being read, so their log lines can be checked
    // without waiting.
    m_bridge->JSgetBrandInfo(L(R"({"brandId": []})"));
    m_bridge->JSgetBrandInfo(L(R"({"brandId": "b1"})"));
    m_bridge->JSgetBrandInfo(L("[]"));
    QVERIFY(m_log.Contains(L("request brandid list is empty")));
    QVERIFY(m_log.Contains(L("brandIds is not Array")));
    QVERIFY(m_log.Contains(L("FromJson Fail")));
    const QJsonObject brand{{L("resultMsg"), L("SUCCESS")},
                            {L("data"), QJsonObject{{L("brandCode"), L("b1")}, {L("name"), L("First")}}}};
    QVERIFY(m_rig.Fake().AddRule(Rule(L(kBrands) + L("b1"), brand)));
    QVERIFY(m_rig.Fake().AddRule(Rule(L(kBrands) + L("b2"), QJsonObject{{L("resultMsg"), L("FAIL")}})));
    // Four entries, one result: b2 is refused by the server, 5 is no string, the empty one is
    // skipped, and b1 is left.
    m_bridge->JSgetBrandInfo(L(R"({"brandId": ["b2", 5, "", "b1"]})"));
    QVERIFY(TAccountRig::Wait(spy));
    // One signal covers the whole list, and the three calls without a usable list have sent none.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), L(R"([{"brandId":"b1","brandName":"First"}])"));
    QVERIFY(m_log.Contains(L("not string")));
    QVERIFY(m_log.Contains(L("string size 0")));
}

// Status 1 goes to the normal path and 0 to the loss path; a missing status counts as 0. For
// status 2 the value -1 means that no report is expected.
void TestWebBridgeQueries::lossStatus_data()
{
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("reported");
    QTest::newRow("found") << L(R"({"deviceId":"d1","deviceStatus":1})")
                           << L("/open/dms/brand-service/v1/devices-normal-status") << 1;
    QTest::newRow("lost") << L(R"({"deviceId":"d1","deviceStatus":0})")
                          << L("/open/dms/brand-service/v1/devices-loss-status") << 0;
    QTest::newRow("no status is lost") << L(R"({"deviceId":"d1"})")
                                       << L("/open/dms/brand-service/v1/devices-loss-status") << 0;
    QTest::newRow("status 2") << L(R"({"deviceId":"d1","deviceStatus":2})") << QString() << -1;
}

void TestWebBridgeQueries::lossStatus()
{
    QFETCH(QString, param);
    QFETCH(QString, path);
    QFETCH(int, reported);
    // Both paths get a rule, so a report sent to the wrong one is answered as well and is then
    // caught by looking up the request on the expected path.
    for (const char* status : {"normal", "loss"}) {
        const QString rulePath = QStringLiteral("/open/dms/brand-service/v1/devices-%1-status").arg(L(status));
        QVERIFY(m_rig.Fake().AddRule(Rule(rulePath, QJsonObject{{L("resultMsg"), L("success")}}, "PUT")));
    }
    QSignalSpy spy(m_bridge, &TWebChannelObject::SigNotifyJSchangeDeviceLossStatus);
    m_bridge->JSchangeDeviceLossStatus(param);
    if (reported < 0) {
        QVERIFY(m_log.Contains(L("illegal param")));
        // Nothing can signal that no answer will come, so the test gives it 300 ms.
        QVERIFY(!spy.wait(300));
        return;
    }
    QVERIFY(TAccountRig::Wait(spy));
    QCOMPARE(spy.first().first().toString(), QStringLiteral(R"({"deviceStatus":%1})").arg(reported));
    const QJsonObject body = TAccountRig::Body(m_rig.Last(path));
    QCOMPARE(body.value(L("deviceId")).toString(), L("d1"));
    QCOMPARE(body.value(L("userAccount")).toString(), L("u-alice"));
    QCOMPARE(body.value(L("systemId")).toString(), TAccountRig::SystemId());
}

void TestWebBridgeQueries::deviceQueries()
{
    // A second bridge in the same process shares the request manager and must not pass on answers
    // to questions it did not ask.
    TWebChannelObject* other = NewBridge();
    QVERIFY(m_rig.Fake().AddRule(Rule(L(kDevices) + L("p1"), Device("b1", "M1", 3))));
    QVERIFY(m_rig.Fake().AddRule(Rule(L(kDevices) + L("p2"), Device("b2", "M2", 4))));
    QSignalSpy spy(m_bridge, &TWebChannelObject::SigNotifyJSgetDeviceInfo);
    QSignalSpy otherSpy(other, &TWebChannelObject::SigNotifyJSgetDeviceInfo);
    m_bridge->JSgetDeviceInfo(L(R"({"deviceId":"p1"})"));
    m_bridge->JSgetDeviceInfo(L(R"({"deviceId":"p2"})"));
    QVERIFY(TAccountRig::Wait(spy, 2));
    for (const QList<QVariant>& answer : spy) {
        const QJsonObject json = QJsonDocument::fromJson(answer.first().toString().toUtf8()).object();
        // This status does not come from the server, whose rules say 3 and 4.
        QCOMPARE(json.value(L("deviceStatus")).toInt(), 2);
        // Both answers name p2: the id of the later call is used for the earlier answer as well.
        QCOMPARE(json.value(L("deviceInfo")).toObject().value(L("deviceId")).toString(), L("p2"));
        QVERIFY(!json.contains(L("token")));
    }
    QCOMPARE(otherSpy.count(), 0);
    delete other;
}

void TestWebBridgeQueries::refusedOrSilentStepsEndTheChain()
{
    const QJsonObject brand{{L("resultMsg"), L("SUCCESS")},
                            {L("data"), QJsonObject{{L("brandCode"), L("b1")}, {L("name"), L("First")}}}};
    // The first answer is held back while the ticket service starts refusing.
    QVERIFY(m_rig.Fake().AddRule(Rule(L(kBrands) + L("b1"), brand, "GET", 600)));
    QSignalSpy spy(m_bridge, &TWebChannelObject::SigNotifyJSgetBrandInfo);
    m_bridge->JSgetBrandInfo(L(R"({"brandId": ["b1", "b2"]})"));
    QVERIFY(m_rig.Fake().AddRule(R"({"path": "/open/aas/ticket-service/v1/tickets", "status": 500})"));
    QVERIFY(TAccountRig::Wait(spy));
    // The refusal ends the chain but not the answer: what was collected until then is still sent.
    QCOMPARE(spy.first().first().toString(), L(R"([{"brandId":"b1","brandName":"First"}])"));

    // A step the server never answers ends with the transfer time-out.
    QVERIFY(m_rig.Reset());
    SetUser(L("u-alice"));
    QVERIFY(m_rig.Fake().AddRule(Rule(L(kRelations), Bound({L("d1"), L("d2")}))));
    // A delay of 5000 ms is far beyond the 700 ms time-out. The step for d1 fails, d2 is still
    // asked for, and the answer holds one pen.
    QVERIFY(m_rig.Fake().AddRule(Rule(L(kDevices) + L("d1"), Device("b1", "M1", 1), "GET", 5000)));
    QVERIFY(m_rig.Fake().AddRule(Rule(L(kDevices) + L("d2"), Device("b2", "M2", 1))));
    QSignalSpy devices(m_bridge, &TWebChannelObject::SigNotifyJSgetMyDeviceInfo);
    m_bridge->JSgetMyDeviceInfo();
    QVERIFY(TAccountRig::Wait(devices));
    QCOMPARE(Array(devices.first().first()).size(), 1);
    QCOMPARE(Array(devices.first().first()).first().toObject().value(L("deviceId")).toString(), L("d2"));
}

QTEST_MAIN(TestWebBridgeQueries)
#include "TestWebBridgeQueries.moc"
