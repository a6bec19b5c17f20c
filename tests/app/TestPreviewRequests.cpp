#include "app/TCommonApp.h"
#include "app/TGetPreviewFileReply.h"
#include "app/THttpCommon.h"
#include "app/TRequestManager.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/support/THttpTestConfig.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

const QString kListPath = QStringLiteral("/home/preview/list");

// Every message of a test function, to show that a secret never reaches the log.
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void CollectMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_messages << text;
    g_previous(type, context, text);
}

} // namespace

// Preview-list requests against the stand-in's home server.
class TestPreviewRequests : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void changeReqUrlId_data();
    void changeReqUrlId();
    void nothingIsSentForBadInput();
    void requestCarriesCookieAndEmptyForm();
    void pagesAreChosenById();
    void parseResult_data();
    void parseResult();
    void timeoutGivesTheTimeoutBody();
    void deletingTheReplyAbortsAndFreesIt();
    void credentialsOnlyForTheOwnHttpsChallenge();

private:
    using TReply = std::unique_ptr<TGetPreviewFileReply>;
    static bool WaitFinished(TGetPreviewFileReply* reply);

    TFakeServices m_fake;
};

void TestPreviewRequests::initTestCase()
{
    QVERIFY(m_fake.Start({}));
}

void TestPreviewRequests::init()
{
    QVERIFY(THttpTestConfig::ResetFakeServices(m_fake));
}

void TestPreviewRequests::cleanupTestCase()
{
    TRequestManager::Shutdown();
    THttpCommon::Shutdown();
}

bool TestPreviewRequests::WaitFinished(TGetPreviewFileReply* reply)
{
    if (!reply)
        return false;
    QSignalSpy spy(reply, &THttpReply::signalHttpFinished);
    return reply->IsFinished() || spy.wait(10000);
}

void TestPreviewRequests::changeReqUrlId_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("id moves to the end") << "http://h.example/list?id=1&type=img"
                                         << "http://h.example/list?type=img&id=7";
    QTest::newRow("only id") << "http://h.example/list?id=1"
                             << "http://h.example/list?id=7";
    QTest::newRow("id twice") << "http://h.example/list?id=1&a=b&id=2"
                              << "http://h.example/list?a=b&id=7";
    QTest::newRow("empty id") << "http://h.example/list?id=&a=b"
                              << "http://h.example/list?a=b&id=7";
    QTest::newRow("no id") << "http://h.example/list?ident=1" << QString();
    QTest::newRow("no query") << "http://h.example/list" << QString();
}

void TestPreviewRequests::changeReqUrlId()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    if (expected.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, "TRequestManager::ChangeReqUrlId Request url is not correct");
    QCOMPARE(TRequestManager::Instance()->ChangeReqUrlId(url, QStringLiteral("7")), expected);
}

void TestPreviewRequests::nothingIsSentForBadInput()
{
    TRequestManager* manager = TRequestManager::Instance();
    const QString base = m_fake.BaseUrl(QStringLiteral("home")) + QStringLiteral("/preview/list");
    QTest::ignoreMessage(QtWarningMsg, "TRequestManager::ChangeReqUrlId Request url is not correct");
    QVERIFY(!manager->GetNextPreviewFile(QStringLiteral("2"), QString(), base, QStringLiteral("s")));
    QVERIFY(!manager->GetPreviewFile(QString(), QStringLiteral("s")));
    // A value that would end the cookie or the header is refused.
    for (const char* bad : {"a;b=c", "a\r\nX-Evil: 1", "a b"}) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("characters a cookie may not")));
        QVERIFY(!manager->GetPreviewFile(base + QStringLiteral("?id=1"), QString::fromLatin1(bad)));
    }
    QTest::qWait(100);
    QVERIFY(m_fake.Requests().isEmpty());
}

void TestPreviewRequests::requestCarriesCookieAndEmptyForm()
{
    const QString url = m_fake.BaseUrl(QStringLiteral("home")) + QStringLiteral("/preview/list?id=3");
    TReply reply(TRequestManager::Instance()->GetPreviewFile(url, QStringLiteral("sess-1")));
    QVERIFY(WaitFinished(reply.get()));
    const QJsonObject record = m_fake.Requests(kListPath).last().toObject();
    QCOMPARE(record.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    QCOMPARE(record.value(QStringLiteral("body")).toString(), QString());
    const QJsonObject headers = record.value(QStringLiteral("headers")).toObject();
    QCOMPARE(headers.value(QStringLiteral("content-type")).toString(),
             QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(headers.value(QStringLiteral("content-length")).toString(), QStringLiteral("0"));
    QCOMPARE(record.value(QStringLiteral("checks")).toObject().value(QStringLiteral("jsessionid")).toString(),
             QStringLiteral("sess-1"));
    QVERIFY(!headers.contains(QStringLiteral("token")));
    QVERIFY(reply->ParseResult());
    const QList<TPreviewFileItem> items = reply->GetPreviewList();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).fileID, QStringLiteral("3-1"));
    QCOMPARE(items.at(1).filePath, QStringLiteral("/files/3-2.jpg"));
    QCOMPARE(items.at(1).fileName, QStringLiteral("page 3-2"));
    QCOMPARE(items.at(1).key, QStringLiteral("k3-2"));
    QVERIFY(!items.at(0).flag && !items.at(1).flag);
    QCOMPARE(reply->GetErrorMessage(), QString());
}

void TestPreviewRequests::pagesAreChosenById()
{
    const QString url = m_fake.BaseUrl(QStringLiteral("home")) + QStringLiteral("/preview/list?id=3&kind=img");
    TRequestManager* manager = TRequestManager::Instance();
    TReply next(manager->GetNextPreviewFile(QStringLiteral("4"), QStringLiteral("ignored"), url, QStringLiteral("s")));
    TReply prev(manager->GetPrevPreviewFile(QStringLiteral("2"), QString(), url, QStringLiteral("s")));
    QVERIFY(WaitFinished(next.get()) && WaitFinished(prev.get()));
    QStringList queries;
    for (const QJsonValue& record : m_fake.Requests(kListPath))
        queries << record.toObject().value(QStringLiteral("query")).toString();
    queries.sort();
    QCOMPARE(queries, (QStringList{QStringLiteral("kind=img&id=2"), QStringLiteral("kind=img&id=4")}));
    QVERIFY(next->ParseResult());
    QCOMPARE(next->GetPreviewList().at(0).fileID, QStringLiteral("4-1"));
}

void TestPreviewRequests::parseResult_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("keys"); // key of each entry
    QTest::newRow("second entry without key")
        << QByteArray(R"("body": {"previewLists": [{"fileID": "a", "key": "k1"}, {"fileID": "b"}]})") << true
        << QStringList{QStringLiteral("k1"), QString()};
    QTest::newRow("array body") << QByteArray(R"("body": [{"fileID": "a"}])") << false << QStringList();
    QTest::newRow("not JSON") << QByteArray(R"("mode": "nonjson")") << false << QStringList();
    QTest::newRow("list not an array") << QByteArray(R"("body": {"previewLists": {"fileID": "a"}})") << true
                                       << QStringList();
    QTest::newRow("entry not an object") << QByteArray(R"("body": {"previewLists": [7, {"key": 5}]})") << true
                                         << QStringList{QString(), QString()};
}

void TestPreviewRequests::parseResult()
{
    QFETCH(QByteArray, rule);
    QFETCH(bool, ok);
    QFETCH(QStringList, keys);
    QVERIFY(m_fake.AddRule("{\"path\": \"" + kListPath.toUtf8() + "\", " + rule + '}'));
    TReply reply(TRequestManager::Instance()->GetPreviewFile(
        m_fake.BaseUrl(QStringLiteral("home")) + QStringLiteral("/preview/list?id=1"), QStringLiteral("s")));
    QVERIFY(WaitFinished(reply.get()));
    QCOMPARE(reply->ParseResult(), ok);
    QStringList found;
    for (const TPreviewFileItem& item : reply->GetPreviewList())
        found << item.key;
    QCOMPARE(found, keys);
}

void TestPreviewRequests::timeoutGivesTheTimeoutBody()
{
    QVERIFY(m_fake.AddRule(R"({"path": "/home/preview/list", "delayMs": 20000})"));
    qputenv("TAVELO_TEST_REPLY_TIMEOUT_MS", "300");
    TReply reply(TRequestManager::Instance()->GetPreviewFile(
        m_fake.BaseUrl(QStringLiteral("home")) + QStringLiteral("/preview/list?id=1"), QStringLiteral("s")));
    qunsetenv("TAVELO_TEST_REPLY_TIMEOUT_MS");
    QVERIFY(WaitFinished(reply.get()));
    QCOMPARE(reply->GetBody(), QByteArrayLiteral(R"({"retCode": "333333","retMsg" : "Net-Error"})"));
    QVERIFY(reply->ParseResult());
    QVERIFY(reply->GetPreviewList().isEmpty());
    QCOMPARE(reply->GetErrorMessage(), QStringLiteral("request time out!"));
}

void TestPreviewRequests::deletingTheReplyAbortsAndFreesIt()
{
    QVERIFY(m_fake.AddRule(R"({"path": "/home/preview/list", "delayMs": 20000})"));
    QNetworkAccessManager* manager = THttpCommon::Instance()->GetNetworkAccessManager();
    TReply reply(TRequestManager::Instance()->GetPreviewFile(
        m_fake.BaseUrl(QStringLiteral("home")) + QStringLiteral("/preview/list?id=1"), QStringLiteral("s")));
    QVERIFY(reply && reply->IsRunning());
    const QList<QNetworkReply*> running = manager->findChildren<QNetworkReply*>();
    QCOMPARE(running.size(), 1);
    QPointer<QNetworkReply> network(running.first());
    reply.reset();
    QTRY_VERIFY(network.isNull());
}

// Two requests are challenged at once; each wrapper answers only its own, and only the one
// over https to the configured preview server gets the credentials.
void TestPreviewRequests::credentialsOnlyForTheOwnHttpsChallenge()
{
    TFakeServices secure;
    QVERIFY(secure.Start({true, QString()}));
    const QByteArray auth = R"({"path": "/home/preview/list", "auth": {"user": "viewer", "password": "pa55-Secret"}})";
    QVERIFY(secure.AddRule(auth) && m_fake.AddRule(auth));
    const QString authFile = QDir(TCommonApp::Instance()->GetConfigDir()).filePath(QStringLiteral("preview.auth"));
    QVERIFY(THttpTestConfig::WriteFile(authFile, "user=viewer\npassword=pa55-Secret\n"));
    THttpTestConfig::SetServerValue(QStringLiteral("config/caFile"), secure.TlsCertFile());
    THttpTestConfig::SetServerValue(QStringLiteral("config/previewAuthServer"), secure.BaseUrl(QStringLiteral("home")));
    THttpTestConfig::SetServerValue(QStringLiteral("config/previewAuthFile"), QStringLiteral("preview.auth"));
    g_messages.clear();
    g_previous = qInstallMessageHandler(CollectMessage);
    const QString path = QStringLiteral("/home/preview/list?id=1");
    TRequestManager* manager = TRequestManager::Instance();
    TReply own(manager->GetPreviewFile(secure.Origin() + path, QStringLiteral("s")));
    TReply otherHost(
        manager->GetPreviewFile(QStringLiteral("https://localhost:%1").arg(secure.Port()) + path, QStringLiteral("s")));
    TReply plain(manager->GetPreviewFile(m_fake.Origin() + path, QStringLiteral("s")));
    const bool finished = WaitFinished(own.get()) && WaitFinished(otherHost.get()) && WaitFinished(plain.get());
    qInstallMessageHandler(g_previous);
    QVERIFY(finished);
    QVERIFY(own->ParseResult());
    QCOMPARE(own->GetPreviewList().size(), 2);
    const auto authorised = [](const TFakeServices& fake, const QString& host) {
        for (const QJsonValue& value : fake.Requests(kListPath)) {
            const QJsonObject record = value.toObject();
            if (record.value(QStringLiteral("headers"))
                    .toObject()
                    .value(QStringLiteral("host"))
                    .toString()
                    .startsWith(host)
                && record.value(QStringLiteral("checks")).toObject().value(QStringLiteral("authorised")).toBool())
                return true;
        }
        return false;
    };
    QVERIFY(authorised(secure, QStringLiteral("127.0.0.1")));
    QVERIFY(!authorised(secure, QStringLiteral("localhost")));
    QVERIFY(!authorised(m_fake, QStringLiteral("127.0.0.1")));
    QVERIFY(!g_messages.join(QLatin1Char('\n')).contains(QLatin1String("pa55-Secret")));
    THttpTestConfig::SetServerValue(QStringLiteral("config/caFile"), QString());
}

QTEST_GUILESS_MAIN(TestPreviewRequests)
#include "TestPreviewRequests.moc"
