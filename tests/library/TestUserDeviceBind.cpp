#include "app/THttpRequestManager.h"
#include "app/TNetworkErrorHelper.h"
#include "library/TTokenManager.h"
#include "library/TUserDeviceBindManager.h"
#include "tests/library/TAccountRig.h"
#include "tests/support/THttpTestConfig.h"

#include <QtTest>

namespace {

const QString kCheck = QStringLiteral("/open/dms/brand-service/v1/relations-check");
const QString kBind = QStringLiteral("/open/dms/brand-service/v1/relations");

TUserDeviceBindManager* Binds()
{
    return TUserDeviceBindManager::Instance();
}

// Joins the parts as text without escaping, so rest must already be valid JSON members: path /x
// with "status": 404 gives {"path": "/x", "status": 404}.
QByteArray Rule(const char* path, const char* rest)
{
    return QByteArray("{\"path\": \"") + path + "\", " + rest + "}";
}

} // namespace

// Binding checks and binds against the stand-in's pens table.
class TestUserDeviceBind : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void checks_data();
    void checks();
    void binds_data();
    void binds();
    void concurrentChecksKeepTheirOwnContext();

private:
    TAccountRig m_rig;
};

void TestUserDeviceBind::initTestCase()
{
    // Qt can carry this enum in queued signals and signal spies only once it is registered.
    qRegisterMetaType<QNetworkReply::NetworkError>();
    QVERIFY(m_rig.Start());
}

void TestUserDeviceBind::init()
{
    QVERIFY(m_rig.Reset());
    // The "no ticket" row points this setting at a file that does not exist, so it is put back
    // before the next row.
    THttpTestConfig::SetServerValue(L("config/signKeyFile"), m_rig.Fake().SignKeyFile());
    // A known token here lets the tests prove afterwards that the login inside a check has not
    // replaced it.
    THttpRequestManager::Instance()->SetToken("session");
}

void TestUserDeviceBind::cleanupTestCase()
{
    TUserDeviceBindManager::Shutdown();
    TTokenManager::Shutdown();
    THttpRequestManager::Shutdown();
}

// An empty rule leaves the server's normal behaviour, and "nokey" is a marker that checks()
// handles itself instead of sending it as a rule. checkSent tells whether the relations-check
// request should reach the server: it is false where an earlier step, such as the login, already
// fails.
void TestUserDeviceBind::checks_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pen");
    QTest::addColumn<QString>("resultMsg");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<bool>("checkSent");

    const QString wrong = TNetworkErrorHelper::Instance()->GetErrorMessage(TNetworkErrorHelper::LoginCategory(),
                                                                           L("01020202"));
    const char* login = "/own/pls/v1/tavelo/login";
    QTest::newRow("BINDED") << QByteArray() << L("alice") << L("bound") << L("success") << L("BINDED") << L("u-alice")
                            << true;
    QTest::newRow("UNBIND") << QByteArray() << L("alice") << L("free") << L("success") << L("UNBIND") << L("u-alice")
                            << true;
    QTest::newRow("REJECT") << QByteArray() << L("alice") << L("other") << L("success") << L("REJECT") << L("u-alice")
                            << true;
    QTest::newRow("reply-header token") << Rule(login, R"("headers": {"token": "hdr"})") << L("alice") << L("bound")
                                        << L("success") << L("BINDED") << L("u-alice") << true;
    // The result code decides, not the token: a failed answer that carries one must end the check
    // before the relations request, with result and user id both empty.
    QTest::newRow("failed token answer carrying a token")
        << Rule(login, R"("body": {"resultCode": "01020202", "data": {"token": "bad"}})") << L("alice") << L("bound")
        << wrong << QString() << QString() << false;
    // Login succeeds with a token but without the user id that the check sends as userAccount, so
    // it must stop there.
    QTest::newRow("no user id") << Rule(login, R"("body": {"resultCode": "00000000", "data": {"token": "t"}})")
                                << L("alice") << L("bound") << L("Server exception") << QString() << QString() << false;
    QTest::newRow("404") << Rule("/open/dms/brand-service/v1/relations-check", R"("status": 404)") << L("alice")
                         << L("bound") << L("Error 404") << QString() << QString() << true;
    QTest::newRow("not JSON") << Rule("/open/dms/brand-service/v1/relations-check", R"("mode": "nonjson")")
                              << L("alice") << L("bound") << L("Invalid Response") << QString() << QString() << true;
    QTest::newRow("no ticket") << QByteArray("nokey") << L("alice") << L("bound") << L("Error 0") << QString()
                               << QString() << false;
}

void TestUserDeviceBind::checks()
{
    QFETCH(QByteArray, rule);
    QFETCH(QString, user);
    QFETCH(QString, pen);
    QFETCH(QString, resultMsg);
    QFETCH(QString, result);
    QFETCH(QString, userId);
    QFETCH(bool, checkSent);
    if (rule == "nokey")
        THttpTestConfig::SetServerValue(L("config/signKeyFile"), L("/nonexistent/key"));
    else if (!rule.isEmpty())
        QVERIFY(m_rig.Fake().AddRule(rule));
    const TDeviceInfo device = TAccountRig::Pen(pen.toUtf8().constData());
    QSignalSpy finished(Binds(), &TUserDeviceBindManager::CheckUserDeviceBindFinished);
    Binds()->CheckUserDeviceBind(this, TAccountRig::User(user.toUtf8().constData(), "alice-pw"), device.GetDeviceId());
    QVERIFY2(TAccountRig::Wait(finished), qPrintable(m_rig.Dump()));
    const QList<QVariant> answer = finished.first();
    QCOMPARE(answer.at(0).value<QObject*>(), this);
    QCOMPARE(answer.at(1).toString(), resultMsg);
    QCOMPARE(answer.at(2).toString(), result);
    QCOMPARE(answer.at(3).toString(), userId);
    QCOMPARE(THttpRequestManager::Instance()->GetToken(), QByteArray("session"));
    const QJsonArray sent = m_rig.Requests(kCheck);
    QCOMPARE(sent.size(), checkSent ? 1 : 0);
    if (checkSent) {
        const QJsonObject checks = TAccountRig::Checks(sent.first().toObject());
        QVERIFY(checks.value(L("ticketIssued")).toBool());
        QCOMPARE(checks.value(L("systemId")).toString(), TAccountRig::SystemId());
        // The check sends the id from the login reply, not the account name: alice becomes
        // u-alice. It is a literal because the userId column is empty in the failing rows that
        // still send a check.
        QCOMPARE(checks.value(L("userAccount")).toString(), L("u-alice"));
        QCOMPARE(checks.value(L("deviceId")).toString(), device.GetDeviceId());
    }
    // Keeps the event loop running a little longer, so that a second finished signal for the same
    // call would show in the count. The pending count must drop to 0 after failed checks too.
    QTest::qWait(20);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(Binds()->PendingCount(), 0);
}

// checkAfter is what a later check must say about the same pen: free turns from UNBIND to BINDED,
// while other stays REJECT because the bind was refused. An empty value skips that second step.
void TestUserDeviceBind::binds_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<QString>("pen");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("checkAfter");

    QTest::newRow("success") << QByteArray() << L("free") << L("success") << L("BINDED");
    QTest::newRow("bound to another") << QByteArray() << L("other") << L("bound to another account") << L("REJECT");
    QTest::newRow("404") << Rule("/open/dms/brand-service/v1/relations", R"("status": 404)") << L("free")
                         << L("Error 404") << QString();
}

void TestUserDeviceBind::binds()
{
    QFETCH(QByteArray, rule);
    QFETCH(QString, pen);
    QFETCH(QString, result);
    QFETCH(QString, checkAfter);
    if (!rule.isEmpty())
        QVERIFY(m_rig.Fake().AddRule(rule));
    const QString deviceId = TAccountRig::Pen(pen.toUtf8().constData()).GetDeviceId();
    QSignalSpy bound(Binds(), &TUserDeviceBindManager::BindUserDeviceFinished);
    Binds()->BindUserDevice(this, L("u-alice"), deviceId);
    QVERIFY2(TAccountRig::Wait(bound), qPrintable(m_rig.Dump()));
    QCOMPARE(bound.first().at(0).value<QObject*>(), this);
    QCOMPARE(bound.first().at(1).toString(), result);
    const QJsonObject checks = TAccountRig::Checks(m_rig.Last(kBind));
    QVERIFY(checks.value(L("bodyExact")).toBool());
    QVERIFY(checks.value(L("ticketIssued")).toBool());

    if (checkAfter.isEmpty())
        return; // the stand-in's rule changes only the reply
    QSignalSpy checked(Binds(), &TUserDeviceBindManager::CheckUserDeviceBindFinished);
    Binds()->CheckUserDeviceBind(this, TAccountRig::User("alice", "alice-pw"), deviceId);
    QVERIFY(TAccountRig::Wait(checked));
    QCOMPARE(checked.first().at(2).toString(), checkAfter);
}

// Starts three checks before waiting for any of them. Alice and Bob ask about the same pen, which
// gives BINDED for one and REJECT for the other, so a user or context mixed up between them would
// change an answer.
void TestUserDeviceBind::concurrentChecksKeepTheirOwnContext()
{
    QObject first;
    QObject second;
    QObject third;
    QSignalSpy finished(Binds(), &TUserDeviceBindManager::CheckUserDeviceBindFinished);
    // The characters &, + and space have special meanings in query strings and forms; the server
    // must still receive this id unchanged.
    const QString odd = L("a&b+c d");
    Binds()->CheckUserDeviceBind(&first, TAccountRig::User("alice", "alice-pw"),
                                 TAccountRig::Pen("bound").GetDeviceId());
    Binds()->CheckUserDeviceBind(&second, TAccountRig::User("bob", "pässwörd"),
                                 TAccountRig::Pen("bound").GetDeviceId());
    Binds()->CheckUserDeviceBind(&third, TAccountRig::User("bob", "pässwörd"), odd);
    QVERIFY2(TAccountRig::Wait(finished, 3), qPrintable(m_rig.Dump()));
    // Keyed by context object because the answers may come in any order. A missing answer reads as
    // an empty list and fails the comparison below.
    QMap<QObject*, QStringList> answers;
    for (const QList<QVariant>& args : qAsConst(finished))
        answers.insert(args.at(0).value<QObject*>(), {args.at(2).toString(), args.at(3).toString()});
    QCOMPARE(answers.value(&first), QStringList({L("BINDED"), L("u-alice")}));
    QCOMPARE(answers.value(&second), QStringList({L("REJECT"), L("u-bob")}));
    QCOMPARE(answers.value(&third), QStringList({L("UNBIND"), L("u-bob")}));
    QStringList devices;
    for (const QJsonValue& record : m_rig.Requests(kCheck)) {
        devices.append(TAccountRig::Checks(record.toObject()).value(L("deviceId")).toString());
        QVERIFY(TAccountRig::Checks(record.toObject()).value(L("ticketIssued")).toBool());
    }
    // Arrival order is not fixed either, so both lists are sorted; the bound pen is expected twice
    // because two users asked about it.
    devices.sort();
    QStringList expected{TAccountRig::Pen("bound").GetDeviceId(), TAccountRig::Pen("bound").GetDeviceId(), odd};
    expected.sort();
    QCOMPARE(devices, expected);
    QCOMPARE(THttpRequestManager::Instance()->GetToken(), QByteArray("session"));
}

QTEST_GUILESS_MAIN(TestUserDeviceBind)
#include "TestUserDeviceBind.moc"
