#include "app/TFetchTicketRequestData.h"
#include "app/TFetchTicketResponseData.h"
#include "app/TJsonArray.h"
#include "app/TJsonObject.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

class TestJsonRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void baseFromJson_data();
    void baseFromJson();
    void ticketRequestIsOneCompactLine();
    void ticketResponseFields_data();
    void ticketResponseFields();

private:
    QTemporaryDir m_programDir;
};

void TestJsonRecords::initTestCase()
{
    // The ticket request takes the system identifier from server.ini, copied from default.config.
    QFile config(m_programDir.filePath(QStringLiteral("default.config")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[config]\nsystemId=0123456789abcdef0123456789abcdef\n");
    config.close();
    qputenv("TAVELO_TEST_PROGRAM_DIR", QFile::encodeName(m_programDir.path()));
}

void TestJsonRecords::baseFromJson_data()
{
    // Each record first holds "previous"; a refused text must leave it as it was.
    QTest::addColumn<bool>("isArray");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("heldAfter");
    const QByteArray object = "{\"old\":1}";
    const QByteArray array = "[\"old\"]";
    QTest::newRow("object: array text") << false << QByteArray("[1,2]") << false << object;
    QTest::newRow("object: empty input") << false << QByteArray() << false << object;
    QTest::newRow("object: malformed") << false << QByteArray("{\"a\":") << false << object;
    QTest::newRow("object: trailing garbage") << false << QByteArray("{\"a\":1}x") << false << object;
    QTest::newRow("object: scalar") << false << QByteArray("42") << false << object;
    QTest::newRow("object: replaced, not merged")
        << false << QByteArray("{ \"b\" : [true] }") << true << QByteArray("{\"b\":[true]}");
    QTest::newRow("object: empty object") << false << QByteArray("{}") << true << QByteArray("{}");
    QTest::newRow("array: object text") << true << QByteArray("{}") << false << array;
    QTest::newRow("array: empty input") << true << QByteArray() << false << array;
    QTest::newRow("array: malformed") << true << QByteArray("[1,") << false << array;
    QTest::newRow("array: replaced") << true << QByteArray("[ {\"k\": \"v\"}, 2 ]") << true
                                     << QByteArray("[{\"k\":\"v\"},2]");
}

void TestJsonRecords::baseFromJson()
{
    QFETCH(bool, isArray);
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, heldAfter);
    TJsonObject object;
    TJsonArray array;
    QVERIFY(object.FromJson("{\"old\":1}") && array.FromJson("[\"old\"]"));
    if (isArray) {
        QCOMPARE(array.FromJson(text), accepted);
        QCOMPARE(array.ToJson(), heldAfter);
    } else {
        QCOMPARE(object.FromJson(text), accepted);
        QCOMPARE(object.ToJson(), heldAfter);
    }
}

void TestJsonRecords::ticketRequestIsOneCompactLine()
{
    TFetchTicketRequestData request;
    request.m_subject = QStringLiteral("deviceManager");
    const QByteArray expected = "{\"expTime\":60000,\"subject\":\"deviceManager\","
                                "\"systemId\":\"0123456789abcdef0123456789abcdef\"}";
    QCOMPARE(request.ToJson(), expected);
    QCOMPARE(request.ToJson(), expected);

    // Earlier members are sent too; same-named ones are overwritten.
    request.m_jsonObject.insert(QStringLiteral("expTime"), 5);
    request.m_jsonObject.insert(QStringLiteral("extra"), QStringLiteral("x"));
    QCOMPARE(request.ToJson(), QByteArray("{\"expTime\":60000,\"extra\":\"x\",\"subject\":\"deviceManager\","
                                          "\"systemId\":\"0123456789abcdef0123456789abcdef\"}"));
}

void TestJsonRecords::ticketResponseFields_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("resultCode");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("resultMsg");
    QTest::newRow("all members") << QByteArray(R"({"resultCode":"00000000","data":"tkt","resultMsg":"ok"})") << true
                                 << QStringLiteral("00000000") << QStringLiteral("tkt") << QStringLiteral("ok");
    QTest::newRow("numeric code") << QByteArray(R"({"resultCode":0,"data":"tkt"})") << true << QString()
                                  << QStringLiteral("tkt") << QString();
    QTest::newRow("no data") << QByteArray(R"({"resultCode":"01","resultMsg":"m"})") << true << QStringLiteral("01")
                             << QString() << QStringLiteral("m");
    QTest::newRow("data is an object") << QByteArray(R"({"data":{"ticket":"t"}})") << true << QString() << QString()
                                       << QString();
    QTest::newRow("not an object keeps fields") << QByteArray("[]") << false << QStringLiteral("before")
                                                << QStringLiteral("before") << QStringLiteral("before");
    QTest::newRow("malformed keeps fields")
        << QByteArray("{") << false << QStringLiteral("before") << QStringLiteral("before") << QStringLiteral("before");
}

void TestJsonRecords::ticketResponseFields()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    TFetchTicketResponseData response;
    response.m_resultCode = response.m_data = response.m_resultMsg = QStringLiteral("before");
    QCOMPARE(response.FromJson(text), accepted);
    QTEST(response.m_resultCode, "resultCode");
    QTEST(response.m_data, "data");
    QTEST(response.m_resultMsg, "resultMsg");
}

QTEST_GUILESS_MAIN(TestJsonRecords)
#include "TestJsonRecords.moc"
