/*
 * Sends logins through the token manager to a fake account server and checks the request bodies,
 * the reported answers and the session token that remains. Data rows supply users, server rules or
 * a changed server address; LoginAndWait sends one login and returns the arguments of the finished
 * signal, or an empty list on timeout. The session token is shared state in the request manager,
 * so it is cleared before each test and row. All log output passes through a handler that keeps
 * it, which lets the tests search it for secrets.
 */
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TNetworkErrorHelper.h"
#include "library/TTokenManager.h"
#include "tests/library/TAccountRig.h"
#include "tests/support/THttpTestConfig.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QtTest>

namespace {

const QString kLogin = QStringLiteral("/own/pls/v1/tavelo/login");

QStringList g_log;
QtMessageHandler g_previous = nullptr;

// Keeps the text for the search in answers and passes the message on, so that test output still
// appears as usual.
void Capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_log.append(text);
    g_previous(type, context, text);
}

// Hashes the bytes as they are given and returns lower-case hex. For text outside ASCII the caller
// has to pass the UTF-8 bytes.
QString Md5(const char* text)
{
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray(text), QCryptographicHash::Md5).toHex());
}

TTokenManager* Tokens()
{
    return TTokenManager::Instance();
}

} // namespace

// The login request against the stand-in: its bodies, the answers and what they leave as the
// session token.
class TestTokenManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void bodies_data();
    void bodies();
    void answers_data();
    void answers();
    void twoCallsTwoSignals();
    void goneRequesterGetsNoAnswer();

private:
    // Sends one login for this object and returns the signal's arguments.
    QList<QVariant> LoginAndWait(const TUserInfo& user, const TDeviceInfo& pen);

    TAccountRig m_rig;
};

void TestTokenManager::initTestCase()
{
    qRegisterMetaType<QNetworkReply::NetworkError>();
    g_previous = qInstallMessageHandler(Capture);
    // Set before the rig starts and before the first login. It must stay well below the 3000 ms
    // delay of the silent row in answers_data, or that row would no longer time out.
    qputenv("TAVELO_TEST_ACCOUNT_TIMEOUT_MS", "700");
    QVERIFY(m_rig.Start());
}

void TestTokenManager::init()
{
    QVERIFY(m_rig.Reset());
    // No session token may be left from the test or row before, or a stale one could pass for a
    // result.
    THttpRequestManager::Instance()->SetToken(QByteArray());
    THttpRequestManager::Instance()->SetToken(QByteArray());
}

void TestTokenManager::cleanupTestCase()
{
    TTokenManager::Shutdown();
    THttpRequestManager::Shutdown();
    // Put back last, so messages from the two shutdowns still go through Capture.
    qInstallMessageHandler(g_previous);
}

// The tests read argument 0 as the requester, 1 as the message, 2 as the token and 4 as the user
// id. Callers have to check for an empty list before they use at().
QList<QVariant> TestTokenManager::LoginAndWait(const TUserInfo& user, const TDeviceInfo& pen)
{
    QSignalSpy finished(Tokens(), &TTokenManager::GetTokenFinished);
    Tokens()->GetToken(this, user, pen);
    if (!TAccountRig::Wait(finished))
        return {};
    return finished.first();
}

void TestTokenManager::bodies_data()
{
    QTest::addColumn<TUserInfo>("user");
    QTest::addColumn<bool>("withPen");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<QString>("userId");

    // Without a user name the password must not go out in any form, so the expected digest is
    // empty although a password is set.
    QTest::newRow("anonymous with a password") << TAccountRig::User("", "leak") << false << QString() << QString();
    QTest::newRow("anonymous with the pen") << TAccountRig::User("", "") << true << QString() << QString();
    // The umlauts are spelled out as their UTF-8 bytes, c3 a4 and c3 b6, because the digest is
    // taken over UTF-8.
    QTest::newRow("UTF-8 password") << TAccountRig::User("bob", "pässwörd") << false << Md5("p\xc3\xa4ssw\xc3\xb6rd")
                                    << L("u-bob");
    QTest::newRow("account with the pen")
        << TAccountRig::User("alice", "alice-pw") << true << Md5("alice-pw") << L("u-alice");
}

void TestTokenManager::bodies()
{
    QFETCH(TUserInfo, user);
    QFETCH(bool, withPen);
    QFETCH(QString, digest);
    QFETCH(QString, userId);
    const TDeviceInfo pen = withPen ? TAccountRig::Pen("bound") : TDeviceInfo();
    const QList<QVariant> answer = LoginAndWait(user, pen);
    QVERIFY2(!answer.isEmpty(), qPrintable(m_rig.Dump()));
    QCOMPARE(answer.at(1).toString(), L("success"));
    QCOMPARE(answer.at(4).toString(), userId);
    const QJsonObject record = m_rig.Last(kLogin);
    QVERIFY(TAccountRig::Checks(record).value(L("bodyExact")).toBool());
    const QJsonObject body = TAccountRig::Body(record);
    QCOMPARE(body.value(L("username")).toString(), user.userName);
    QCOMPARE(body.value(L("password")).toString(), digest);
    QCOMPARE(body.value(L("deviceId")).toString(), pen.GetDeviceId());
    QCOMPARE(body.value(L("brandId")).toString(), pen.firmwareNumber);
    // Guards the device id comparison above: without it, an empty id from the pen would match an
    // empty field and prove nothing.
    QCOMPARE(pen.GetDeviceId().size(), withPen ? 40 : 0);
    QCOMPARE(m_rig.TokenUserNow(), QJsonValue(userId));
}

void TestTokenManager::answers_data()
{
    QTest::addColumn<QByteArray>("rule"); // for the login path; empty: none
    QTest::addColumn<QString>("setup");   // "refused", "redirect" or ""
    QTest::addColumn<QString>("resultMsg");
    QTest::addColumn<bool>("tokenPassed");
    QTest::addColumn<QByteArray>("sessionToken"); // after the answer; "*" a fresh one

    TNetworkErrorHelper* errors = TNetworkErrorHelper::Instance();
    const QString category = TNetworkErrorHelper::LoginCategory();
    QTest::newRow("success") << QByteArray() << QString() << L("success") << true << QByteArray("*");
    // A success code without a token is still reported as success, but it must not wipe the token
    // in use.
    QTest::newRow("success without data") << QByteArray(R"({"body": {"resultCode": "00000000"}})") << QString()
                                          << L("success") << false << QByteArray("old");
    // The token counts even when the code reports an error: it is passed on and becomes the
    // session token, while the message still tells of the wrong password.
    QTest::newRow("wrong password with a token")
        << QByteArray(R"({"body": {"resultCode": "01020202", "data": {"token": "kept"}}})") << QString()
        << errors->GetErrorMessage(category, L("01020202")) << true << QByteArray("kept");
    // A code without a message of its own ends up in brackets behind the general text, so 0999
    // gives "System busy[0999]".
    QTest::newRow("unknown code") << QByteArray(R"({"body": {"resultCode": "0999"}})") << QString()
                                  << L("System busy[0999]") << false << QByteArray("old");
    QTest::newRow("HTML with 200") << QByteArray(R"({"mode": "nonjson"})") << QString() << L("Invalid Response")
                                   << false << QByteArray("old");
    QTest::newRow("500") << QByteArray(R"({"status": 500})") << QString() << L("System busy") << false
                         << QByteArray("old");
    QTest::newRow("refused port") << QByteArray() << L("refused") << L("System busy") << false << QByteArray("old");
    QTest::newRow("redirect elsewhere") << QByteArray() << L("redirect") << L("System busy") << false
                                        << QByteArray("old");
    QTest::newRow("silent past the time-out")
        << QByteArray(R"({"delayMs": 3000})") << QString() << L("System busy") << false << QByteArray("old");
}

void TestTokenManager::answers()
{
    QFETCH(QByteArray, rule);
    QFETCH(QString, setup);
    QFETCH(QString, resultMsg);
    QFETCH(bool, tokenPassed);
    QFETCH(QByteArray, sessionToken);
    THttpRequestManager::Instance()->SetToken("old");
    // A live listener as the redirect's target. A login that followed the redirect would show up
    // here as a connection.
    QTcpServer elsewhere;
    QVERIFY(elsewhere.listen(QHostAddress::LocalHost));
    // mid(1) drops the rule's opening brace so that the path can be put in front: {"status": 500}
    // becomes {"path": "/own/pls/v1/tavelo/login", "status": 500}. Each rule must therefore start
    // with its brace and have at least one member.
    if (!rule.isEmpty())
        QVERIFY(m_rig.Fake().AddRule(QByteArray("{\"path\": \"/own/pls/v1/tavelo/login\", ") + rule.mid(1)));
    if (setup == L("refused"))
        THttpTestConfig::SetServerValue(L("url/taveloserver"),
                                        QStringLiteral("http://127.0.0.1:%1/own").arg(TFakeServices::FreePort()));
    const QByteArray redirect = "{\"path\": \"/own/pls/v1/tavelo/login\", \"status\": 302, \"headers\": "
                                "{\"Location\": \"http://127.0.0.1:"
                                + QByteArray::number(elsewhere.serverPort()) + "/steal\"}}";
    if (setup == L("redirect"))
        QVERIFY(m_rig.Fake().AddRule(redirect));
    // From here on the log holds the messages of this login alone.
    g_log.clear();
    const QList<QVariant> answer = LoginAndWait(TAccountRig::User("alice", "alice-pw"), TAccountRig::Pen("bound"));
    QVERIFY2(!answer.isEmpty(), qPrintable(m_rig.Dump()));
    QCOMPARE(answer.at(0).value<QObject*>(), this);
    QCOMPARE(answer.at(1).toString(), resultMsg);
    QCOMPARE(!answer.at(2).toString().isEmpty(), tokenPassed);
    const QByteArray now = THttpRequestManager::Instance()->GetToken();
    // A fresh token cannot be known beforehand, so it is compared with the one in the signal.
    if (sessionToken == "*")
        QCOMPARE(now, answer.at(2).toString().toLatin1());
    else
        QCOMPARE(now, sessionToken);
    QVERIFY(!elsewhere.hasPendingConnections());
    QCOMPARE(Tokens()->PendingCount(), 0);
    for (const QString& line : qAsConst(g_log)) {
        // Neither the password nor its digest may appear in a log line, since the digest is what
        // the login sends in the password's place.
        QVERIFY2(!line.contains(L("alice-pw")) && !line.contains(Md5("alice-pw")), qPrintable(line));
        // A new token must stay out of the log too. The placeholder "old" is exempt, because those
        // three letters can occur in ordinary text.
        QVERIFY2(now == "old" || !line.contains(QString::fromLatin1(now)), qPrintable(line));
    }
    if (resultMsg == L("success") && tokenPassed)
        QCOMPARE(m_rig.TokenUserNow(), QJsonValue(L("u-alice")));
}

void TestTokenManager::twoCallsTwoSignals()
{
    QSignalSpy finished(Tokens(), &TTokenManager::GetTokenFinished);
    Tokens()->GetToken(this);
    // Sent while the first login is still out. Calls for the same requester are not merged, even
    // though they differ in the pen.
    Tokens()->GetToken(this, TAccountRig::Pen("free"));
    QVERIFY(TAccountRig::Wait(finished, 2));
    // Leaves time for a surplus third signal before the count is checked.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(m_rig.Requests(kLogin).size(), 2);
    QCOMPARE(Tokens()->PendingCount(), 0);
    // Another component's reply changes nothing here.
    QObject other;
    // The URL is the login's and the body a valid success, so the foreign requester is the one
    // thing that marks this reply as not ours. Matching by URL alone would store "x" as the
    // session token.
    emit THttpRequestManager::Instance()->Finished(&other, TCommonApp::Instance()->GetLoginUrl(),
                                                   QNetworkReply::NoError, QString(), 200,
                                                   R"({"resultCode":"00000000","data":{"token":"x"}})");
    QCOMPARE(finished.count(), 2);
    QVERIFY(THttpRequestManager::Instance()->GetToken() != "x");
}

// A window's requester deleted while its login is out: the answer must not reach whatever object
// is made at the same address next (a new window's requester).
void TestTokenManager::goneRequesterGetsNoAnswer()
{
    QSignalSpy finished(Tokens(), &TTokenManager::GetTokenFinished);
    auto* requester = new QObject;
    Tokens()->GetToken(requester, TAccountRig::User("alice", "alice-pw"));
    // The event loop has not run since GetToken, so no answer can have been handled yet and the
    // deletion falls within the open login.
    delete requester;
    // The open entry has to go even though nobody is left to tell; otherwise it would stay pending
    // for good.
    QTRY_COMPARE_WITH_TIMEOUT(Tokens()->PendingCount(), 0, 10000);
    // Shows that the login really went out, so the missing signal below is not due to a request
    // that was never sent.
    QCOMPARE(m_rig.Requests(kLogin).size(), 1);
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);
}

QTEST_GUILESS_MAIN(TestTokenManager)
#include "TestTokenManager.moc"
