#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/support/THttpTestConfig.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kSystemId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kTicketPath = QStringLiteral("/open/aas/ticket-service/v1/tickets");
} // namespace

// Against the stand-in: which requests carry which credentials, the ticket exchange, the
// token hand-over and the failure paths.
class TestHttpRequestManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void credentialTable_data();
    void credentialTable();
    void ticketExchangeIsSignedAndExact();
    void everyProtectedRequestFetchesItsOwnTicket();
    void tokenComesOnlyFromTheOwnServer();
    void tokenShiftAndRestore();
    void ticketFailures_data();
    void ticketFailures();
    void finishedReportsFailures();
    void nullRequesterSendsNothing();
    void oversizeReplyIsAbortedAndReported();
    void peerVerificationStaysOn();

private:
    // Sends a GET for this test object and waits for its Finished; the signal's arguments.
    QList<QVariant> GetAndWait(const QString& url);
    QJsonObject LastRecord(const QString& path) const;

    TFakeServices m_fake;
};

void TestHttpRequestManager::initTestCase()
{
    qRegisterMetaType<QNetworkReply::NetworkError>();
    QVERIFY(!TCommonApp::Instance()->GetConfigDir().isEmpty());
    QVERIFY(m_fake.Start({false, kSystemId, QString()}));
    THttpTestConfig::UseFakeServices(m_fake, kSystemId);
}

void TestHttpRequestManager::init()
{
    QVERIFY(m_fake.Reset());
    THttpTestConfig::UseFakeServices(m_fake, kSystemId);
    // Twice: the earlier token is kept for RestoreToken, so one call would leave it behind.
    THttpRequestManager::Instance()->SetToken(QByteArray());
    THttpRequestManager::Instance()->SetToken(QByteArray());
}

void TestHttpRequestManager::cleanupTestCase()
{
    THttpRequestManager::Shutdown();
}

QList<QVariant> TestHttpRequestManager::GetAndWait(const QString& url)
{
    QSignalSpy spy(THttpRequestManager::Instance(), &THttpRequestManager::Finished);
    if (!THttpRequestManager::Instance()->Get(this, url))
        return {};
    for (int i = 0; i < 100; ++i) {
        for (const QList<QVariant>& args : qAsConst(spy)) {
            if (args.at(0).value<QObject*>() == this)
                return args;
        }
        spy.wait(100);
    }
    return {};
}

QJsonObject TestHttpRequestManager::LastRecord(const QString& path) const
{
    const QJsonArray records = m_fake.Requests(path);
    return records.isEmpty() ? QJsonObject() : records.last().toObject();
}

void TestHttpRequestManager::credentialTable_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("emptyBase"); // server key set empty for this row
    QTest::addColumn<bool>("token");
    QTest::addColumn<bool>("ticket");
    QTest::newRow("own server") << "own"
                                << "/pgsm/v1/goods/get" << QString() << true << false;
    QTest::newRow("own server base") << "own" << QString() << QString() << true << false;
    QTest::newRow("protected open path") << "open"
                                         << "/dms/brand-service/v1/brands" << QString() << false << true;
    QTest::newRow("protected, longer path and query")
        << "open"
        << "/dms/brand-service/v1/model-name?x=1" << QString() << false << true;
    QTest::newRow("resource download") << "open"
                                       << "/rds/download-service/v1/download" << QString() << false << true;
    QTest::newRow("unprotected open path") << "open"
                                           << "/pgsm/v1/other" << QString() << false << false;
    QTest::newRow("foreign server") << "home"
                                    << "/pgsm/v1/goods/get" << QString() << false << false;
    QTest::newRow("look-alike path") << "owner"
                                     << "/pgsm/v1/goods/get" << QString() << false << false;
    QTest::newRow("look-alike host") << "localhost-own"
                                     << "/pgsm/v1/goods/get" << QString() << false << false;
    QTest::newRow("empty own base") << "own"
                                    << "/pgsm/v1/goods/get"
                                    << "url/taveloserver" << false << false;
    QTest::newRow("empty open base") << "open"
                                     << "/dms/brand-service/v1/brands"
                                     << "url/openserver" << false << false;
}

void TestHttpRequestManager::credentialTable()
{
    QFETCH(QString, service);
    QFETCH(QString, path);
    QFETCH(QString, emptyBase);
    QFETCH(bool, token);
    QFETCH(bool, ticket);
    if (!emptyBase.isEmpty())
        THttpTestConfig::SetServerValue(emptyBase, QString());
    THttpRequestManager::Instance()->SetToken(QByteArrayLiteral("tok-1"));
    // The same server under another host name must not receive what 127.0.0.1 would.
    const QString url = service == QLatin1String("localhost-own")
                            ? QStringLiteral("http://localhost:%1/own").arg(m_fake.Port()) + path
                            : m_fake.BaseUrl(service) + path;
    const QList<QVariant> finished = GetAndWait(url);
    QVERIFY(!finished.isEmpty());
    QCOMPARE(finished.at(1).toString(), url);
    const QJsonObject headers = LastRecord(QUrl(url).path()).value(QStringLiteral("headers")).toObject();
    QCOMPARE(headers.contains(QStringLiteral("token")), token);
    if (token)
        QCOMPARE(headers.value(QStringLiteral("token")).toString(), QStringLiteral("tok-1"));
    QCOMPARE(headers.contains(QStringLiteral("ticket")), ticket);
    QCOMPARE(headers.contains(QStringLiteral("systemid")), ticket);
    QCOMPARE(headers.contains(QStringLiteral("aud")), ticket);
    QCOMPARE(m_fake.Requests(kTicketPath).size(), ticket ? 1 : 0);
}

void TestHttpRequestManager::ticketExchangeIsSignedAndExact()
{
    const QString path = QStringLiteral("/open/rds/download-service/v1/download");
    QVERIFY(!GetAndWait(m_fake.Origin() + path + QStringLiteral("?goodsId=7")).isEmpty());
    const QJsonObject exchange = LastRecord(kTicketPath);
    QCOMPARE(exchange.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    QCOMPARE(exchange.value(QStringLiteral("body")).toString(),
             QStringLiteral(R"({"expTime":60000,"subject":"resourceDownload","systemId":"%1"})").arg(kSystemId));
    const QJsonObject checks = exchange.value(QStringLiteral("checks")).toObject();
    QVERIFY(checks.value(QStringLiteral("signatureValid")).toBool());
    QVERIFY(checks.value(QStringLiteral("signTimeDigits")).toBool());
    const QJsonObject headers = exchange.value(QStringLiteral("headers")).toObject();
    QCOMPARE(headers.value(QStringLiteral("content-type")).toString(), QStringLiteral("application/json"));
    QCOMPARE(headers.value(QStringLiteral("sign")).toString().size(), 172);
    QVERIFY(!headers.contains(QStringLiteral("token")));
    const QJsonObject request = LastRecord(path);
    const QJsonObject sent = request.value(QStringLiteral("headers")).toObject();
    QCOMPARE(sent.value(QStringLiteral("ticket")).toString(), checks.value(QStringLiteral("ticket")).toString());
    QCOMPARE(sent.value(QStringLiteral("systemid")).toString(), kSystemId);
    QCOMPARE(sent.value(QStringLiteral("aud")).toString(), kSystemId);
    QVERIFY(request.value(QStringLiteral("checks")).toObject().value(QStringLiteral("ticketIssued")).toBool());
}

void TestHttpRequestManager::everyProtectedRequestFetchesItsOwnTicket()
{
    const QString url = m_fake.BaseUrl(QStringLiteral("open")) + QStringLiteral("/dms/brand-service/v1/devices");
    QVERIFY(!GetAndWait(url).isEmpty());
    QVERIFY(!GetAndWait(url).isEmpty());
    const QJsonArray exchanges = m_fake.Requests(kTicketPath);
    QCOMPARE(exchanges.size(), 2);
    const QJsonArray requests = m_fake.Requests(QUrl(url).path());
    QCOMPARE(requests.size(), 2);
    const auto ticketOf = [](const QJsonValue& record) {
        return record.toObject().value(QStringLiteral("headers")).toObject().value(QStringLiteral("ticket")).toString();
    };
    QVERIFY(ticketOf(requests.at(0)) != ticketOf(requests.at(1)));
}

void TestHttpRequestManager::tokenComesOnlyFromTheOwnServer()
{
    THttpRequestManager* manager = THttpRequestManager::Instance();
    manager->SetToken(QByteArrayLiteral("t-1"));
    const QString own = m_fake.BaseUrl(QStringLiteral("own"));
    QVERIFY(m_fake.AddRule(R"({"path": "/own/login", "headers": {"token": "t-2"}})"));
    QVERIFY(!GetAndWait(own + QStringLiteral("/login")).isEmpty());
    QCOMPARE(manager->GetToken(), QByteArrayLiteral("t-2"));
    // Look-alikes of the own server and other hosts hand out nothing.
    const QStringList others{m_fake.BaseUrl(QStringLiteral("home")) + QStringLiteral("/steal"),
                             m_fake.BaseUrl(QStringLiteral("owner")) + QStringLiteral("/steal"),
                             QStringLiteral("http://localhost:%1/own/steal").arg(m_fake.Port())};
    for (const QString& url : others) {
        QVERIFY(m_fake.AddRule(R"({"path": ")" + QUrl(url).path().toUtf8() + R"(", "headers": {"token": "evil"}})"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("token header ignored")));
        QVERIFY(!GetAndWait(url).isEmpty());
        QCOMPARE(manager->GetToken(), QByteArrayLiteral("t-2"));
    }
    QVERIFY(!GetAndWait(own + QStringLiteral("/pcs/v1/user-center/user/info")).isEmpty());
    const QJsonObject headers =
        LastRecord(QStringLiteral("/own/pcs/v1/user-center/user/info")).value(QStringLiteral("headers")).toObject();
    QCOMPARE(headers.value(QStringLiteral("token")).toString(), QStringLiteral("t-2"));
}

void TestHttpRequestManager::tokenShiftAndRestore()
{
    THttpRequestManager* manager = THttpRequestManager::Instance();
    manager->SetToken(QByteArrayLiteral("a"));
    manager->SetToken(QByteArrayLiteral("b"));
    QVERIFY(m_fake.AddRule(R"({"path": "/own/same", "headers": {"token": "b"}})"));
    QVERIFY(!GetAndWait(m_fake.BaseUrl(QStringLiteral("own")) + QStringLiteral("/same")).isEmpty());
    manager->RestoreToken();
    QCOMPARE(manager->GetToken(), QByteArrayLiteral("a"));
    manager->SetToken(QByteArrayLiteral("b"));
    QVERIFY(m_fake.AddRule(R"({"path": "/own/new", "headers": {"token": "c"}})"));
    QVERIFY(!GetAndWait(m_fake.BaseUrl(QStringLiteral("own")) + QStringLiteral("/new")).isEmpty());
    manager->RestoreToken();
    QCOMPARE(manager->GetToken(), QByteArrayLiteral("c"));
}

void TestHttpRequestManager::ticketFailures_data()
{
    QTest::addColumn<QByteArray>("rule"); // for the ticket path; empty: none
    QTest::addColumn<QString>("key");     // "good", "garbage", "open", "missing"
    QTest::addColumn<QString>("systemId");
    QTest::addColumn<QStringList>("logs"); // warnings that must appear
    const QByteArray none;
    const QString good = QStringLiteral("good");
    const auto logs = [](std::initializer_list<const char*> list) {
        QStringList result;
        for (const char* line : list)
            result << QString::fromLatin1(line);
        return result;
    };
    QTest::newRow("resultMsg FAILED") << QByteArray(R"("resultMsg": "FAILED", "resultCode": "AAS-1")") << good
                                      << kSystemId << logs({"GetTicket error .*FAILED.*AAS-1"});
    QTest::newRow("resultMsg lower case")
        << QByteArray(R"("resultMsg": "success")") << good << kSystemId << logs({"GetTicket error .*success"});
    QTest::newRow("not JSON") << QByteArray(R"("mode": "nonjson")") << good << kSystemId
                              << logs({"GetTicket error parse result"});
    QTest::newRow("JSON array") << QByteArray(R"("body": [1])") << good << kSystemId
                                << logs({"GetTicket error parse result"});
    QTest::newRow("no data") << QByteArray(R"("body": {"resultCode": "00000000", "resultMsg": "SUCCESS"})") << good
                             << kSystemId << logs({"no ticket in the reply"});
    QTest::newRow("unreadable key") << none << "garbage" << kSystemId
                                    << logs({"no private key in the key text", "sign encode error"});
    QTest::newRow("key open to others") << none << "open" << kSystemId
                                        << logs({"group or others may access it", "sign encode error"});
    QTest::newRow("key missing") << none << "missing" << kSystemId
                                 << logs({"not a readable file", "sign encode error"});
    QTest::newRow("no system id") << none << good << QString() << logs({"no system identifier", "sign encode error"});
    QTest::newRow("silent ticket service")
        << QByteArray(R"("delayMs": 20000)") << good << kSystemId << logs({"get ticket timeout"});
}

void TestHttpRequestManager::ticketFailures()
{
    QFETCH(QByteArray, rule);
    QFETCH(QString, key);
    QFETCH(QString, systemId);
    QFETCH(QStringList, logs);
    if (!rule.isEmpty())
        QVERIFY(m_fake.AddRule("{\"path\": \"" + kTicketPath.toUtf8() + "\", " + rule + '}'));
    const QString keyFile = QDir(TCommonApp::Instance()->GetConfigDir()).filePath(QStringLiteral("test-key.pem"));
    QFile::remove(keyFile);
    if (key == QLatin1String("garbage"))
        QVERIFY(THttpTestConfig::WriteFile(keyFile, "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
    if (key == QLatin1String("open")) {
        QFile source(m_fake.SignKeyFile());
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(THttpTestConfig::WriteFile(keyFile, source.readAll(),
                                           QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    }
    if (key != QLatin1String("good"))
        THttpTestConfig::SetServerValue(QStringLiteral("config/signKeyFile"), QStringLiteral("test-key.pem"));
    THttpTestConfig::SetServerValue(QStringLiteral("config/systemId"), systemId);
    qputenv("TAVELO_TEST_TICKET_TIMEOUT_MS", "300");
    for (const QString& log : qAsConst(logs))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(log));
    const QString url = m_fake.BaseUrl(QStringLiteral("open")) + QStringLiteral("/dms/brand-service/v1/relations");
    QSignalSpy spy(THttpRequestManager::Instance(), &THttpRequestManager::Finished);
    const bool sent = THttpRequestManager::Instance()->Get(this, url);
    qunsetenv("TAVELO_TEST_TICKET_TIMEOUT_MS");
    QVERIFY(!sent);
    QVERIFY(m_fake.Requests(QUrl(url).path()).isEmpty());
    QVERIFY(!spy.wait(200));
}

void TestHttpRequestManager::finishedReportsFailures()
{
    const QString refused = QStringLiteral("http://127.0.0.1:%1/own/x").arg(TFakeServices::FreePort());
    QList<QVariant> finished = GetAndWait(refused);
    QVERIFY(!finished.isEmpty());
    QCOMPARE(finished.at(1).toString(), refused);
    QCOMPARE(finished.at(2).value<QNetworkReply::NetworkError>(), QNetworkReply::ConnectionRefusedError);
    QVERIFY(!finished.at(3).toString().isEmpty());
    QCOMPARE(finished.at(4).toInt(), 0);
    QVERIFY(finished.at(5).toByteArray().isEmpty());

    QVERIFY(m_fake.AddRule(R"({"path": "/home/broken", "status": 500, "bodyText": "server trouble"})"));
    finished = GetAndWait(m_fake.BaseUrl(QStringLiteral("home")) + QStringLiteral("/broken"));
    QVERIFY(!finished.isEmpty());
    QCOMPARE(finished.at(2).value<QNetworkReply::NetworkError>(), QNetworkReply::InternalServerError);
    QCOMPARE(finished.at(4).toInt(), 500);
    QCOMPARE(finished.at(5).toByteArray(), QByteArrayLiteral("server trouble"));
}

void TestHttpRequestManager::oversizeReplyIsAbortedAndReported()
{
    QVERIFY(m_fake.AddRule(R"({"path": "/home/huge", "bodySize": 16777217})"));
    QList<QVariant> finished = GetAndWait(m_fake.BaseUrl(QStringLiteral("home")) + QStringLiteral("/huge"));
    QVERIFY(!finished.isEmpty());
    QCOMPARE(finished.at(2).value<QNetworkReply::NetworkError>(), QNetworkReply::UnknownContentError);
    QCOMPARE(finished.at(3).toString(), QStringLiteral("reply larger than 16777216 bytes"));
    QVERIFY(finished.at(5).toByteArray().isEmpty());

    QVERIFY(m_fake.AddRule(R"({"path": "/home/big", "bodySize": 16777216})"));
    finished = GetAndWait(m_fake.BaseUrl(QStringLiteral("home")) + QStringLiteral("/big"));
    QVERIFY(!finished.isEmpty());
    QCOMPARE(finished.at(2).value<QNetworkReply::NetworkError>(), QNetworkReply::NoError);
    QCOMPARE(finished.at(5).toByteArray().size(), 16777216);
}

void TestHttpRequestManager::nullRequesterSendsNothing()
{
    THttpRequestManager* manager = THttpRequestManager::Instance();
    const QString url = m_fake.BaseUrl(QStringLiteral("own")) + QStringLiteral("/x");
    QVERIFY(!manager->Get(nullptr, url));
    QVERIFY(!manager->Post(nullptr, QNetworkRequest(QUrl(url)), QByteArrayLiteral("{}"), true));
    QTest::qWait(100);
    QVERIFY(m_fake.Requests().isEmpty());
}

void TestHttpRequestManager::peerVerificationStaysOn()
{
    TFakeServices secure;
    QVERIFY(secure.Start({true, kSystemId, QString()}));
    const QString url = secure.BaseUrl(QStringLiteral("home")) + QStringLiteral("/x");
    QList<QVariant> finished = GetAndWait(url);
    QVERIFY(!finished.isEmpty());
    QCOMPARE(finished.at(2).value<QNetworkReply::NetworkError>(), QNetworkReply::SslHandshakeFailedError);
    THttpTestConfig::SetServerValue(QStringLiteral("config/caFile"), secure.TlsCertFile());
    // Another host name: the access manager keeps its connection to the first one, made
    // with the earlier TLS settings.
    finished = GetAndWait(QStringLiteral("https://localhost:%1/home/x").arg(secure.Port()));
    THttpTestConfig::SetServerValue(QStringLiteral("config/caFile"), QString());
    QVERIFY(!finished.isEmpty());
    QCOMPARE(finished.at(2).value<QNetworkReply::NetworkError>(), QNetworkReply::NoError);
    QCOMPARE(finished.at(4).toInt(), 200);
}

QTEST_GUILESS_MAIN(TestHttpRequestManager)
#include "TestHttpRequestManager.moc"
