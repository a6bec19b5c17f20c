/*
 * Runs the suffix search against a local fake server and checks both ends: the JSON that goes out
 * and the SearchFinished signal that comes back. Each test first installs a rule telling the fake
 * how to answer the search path, then creates a searcher, attaches a spy and calls Search; the
 * event loop has to run before an answer arrives. The fake is started once and reset before every
 * test and row, which the request counts rely on. The last test blanks the server settings instead
 * of installing a rule.
 */
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "content/TZavCodeSearcher.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/support/THttpTestConfig.h"

#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

// A single name for the list type, declared as a meta type so that addColumn and QFETCH can store
// it in a test table.
typedef QList<TZavCode> CodeList;
Q_DECLARE_METATYPE(CodeList)

namespace {

// Builds one element of the expected request array. All four values are strings, the version too:
// JSON comparison looks at the type, so "0" and the number 0 would not be equal.
QJsonObject entry(const QString& service, const QString& prefix, const QString& suffix, const QString& version)
{
    return QJsonObject{{QStringLiteral("service"), service},
                       {QStringLiteral("prefix"), prefix},
                       {QStringLiteral("suffix"), suffix},
                       {QStringLiteral("version"), version}};
}

} // namespace

// The code lookup against the stand-in of the maker's services.
class TestZavCodeSearcher : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void requestBody_data();
    void requestBody();
    void replies_data();
    void replies();
    void secondSearchWhileBusyIsIgnored();
    void answersForOthersAreIgnored();
    void unconfiguredServerFails();

private:
    bool reply(const QJsonObject& rule);
    QString searchPath() const;
    // Shared by all tests: it holds the rules that decide the answers and the record of requests
    // they inspect.
    TFakeServices m_fake;
};

void TestZavCodeSearcher::initTestCase()
{
    QVERIFY(m_fake.Start({}));
}

// Qt Test calls this before each test function and again before each data row, so no rule or
// recorded request of one row reaches the next.
void TestZavCodeSearcher::init()
{
    QVERIFY(THttpTestConfig::ResetFakeServices(m_fake));
}

// Runs after the last test while the application object still exists, so the shared request
// manager is shut down before that object goes away.
void TestZavCodeSearcher::cleanupTestCase()
{
    THttpRequestManager::Shutdown();
}

// Takes only the path of the base URL, without scheme, host and port, but keeps any leading part
// the base has. Rules and recorded requests are both looked up by this path, so the two uses must
// agree.
QString TestZavCodeSearcher::searchPath() const
{
    return QUrl(m_fake.BaseUrl(QStringLiteral("own"))).path() + QStringLiteral("/pgsm/v1/suffix/search");
}

// Completes a rule with the search path, so that the tables need to state only the answer. The
// result is passed on for the caller to check with QVERIFY, which can end a test only from within
// the test function itself.
bool TestZavCodeSearcher::reply(const QJsonObject& rule)
{
    QJsonObject r = rule;
    r.insert(QStringLiteral("path"), searchPath());
    return m_fake.AddRule(QJsonDocument(r).toJson(QJsonDocument::Compact));
}

void TestZavCodeSearcher::requestBody_data()
{
    QTest::addColumn<CodeList>("codes");
    QTest::addColumn<bool>("withSuffix");
    QTest::addColumn<bool>("withVersion");
    QTest::addColumn<QJsonArray>("body");
    const TZavCode service2(2, 123456789012345ULL, 0);
    const TZavCode service0Zero(0, 1234567890, 0);
    const TZavCode versioned(0, 1234567890, 99998);
    const TZavCode service1(1, 123456789012ULL, 7);
    // The suffix field stays in the object as an empty string when the code has no suffix, even
    // though suffixes were asked for. The next row expects the same for suffix 0 of service 0, so
    // it is not sent as "00000".
    QTest::newRow("service 2 has no suffix")
        << CodeList{service2} << true << false
        << QJsonArray{
               entry(QStringLiteral("000002"), QStringLiteral("123456789012345"), QString(), QStringLiteral("0"))};
    QTest::newRow("suffix 0 is left out")
        << CodeList{service0Zero} << true << false
        << QJsonArray{entry(QStringLiteral("000000"), QStringLiteral("1234567890"), QString(), QStringLiteral("0"))};
    // The version comes from the suffix: 99999 - 99998 = 1. The row after it turns both flags off
    // for the same code and expects an empty suffix and "0", so neither value may slip through
    // when it was not asked for.
    QTest::newRow("version suffix with versions")
        << CodeList{versioned} << true << true
        << QJsonArray{entry(QStringLiteral("000000"), QStringLiteral("1234567890"), QStringLiteral("99998"),
                            QStringLiteral("1"))};
    QTest::newRow("version suffix without versions")
        << CodeList{versioned} << false << false
        << QJsonArray{entry(QStringLiteral("000000"), QStringLiteral("1234567890"), QString(), QStringLiteral("0"))};
    // One request carries all codes, in the order given. Suffix 7 of service 1 is padded to its
    // three digits, 007, and versions that were asked for but not set go out as "0".
    QTest::newRow("two codes in order") << CodeList{service1, service0Zero} << true << true
                                        << QJsonArray{entry(QStringLiteral("000001"), QStringLiteral("123456789012"),
                                                            QStringLiteral("007"), QStringLiteral("0")),
                                                      entry(QStringLiteral("000000"), QStringLiteral("1234567890"),
                                                            QString(), QStringLiteral("0"))};
}

void TestZavCodeSearcher::requestBody()
{
    QFETCH(CodeList, codes);
    QFETCH(bool, withSuffix);
    QFETCH(bool, withVersion);
    QFETCH(QJsonArray, body);
    // Any successful answer will do here; it only lets the search finish, and the test then looks
    // at what the fake recorded.
    QVERIFY(reply(QJsonObject{
        {QStringLiteral("body"), QJsonObject{{QStringLiteral("resultCode"), QStringLiteral("00000000")},
                                             {QStringLiteral("data"), QJsonArray{QStringLiteral("g1")}}}}}));
    TZavCodeSearcher searcher(codes);
    QSignalSpy spy(&searcher, &TZavCodeSearcher::SearchFinished);
    searcher.Search(withSuffix, withVersion);
    // The spy is attached before Search, and wait runs the event loop until the signal comes or
    // ten seconds pass. No request or answer moves without that loop.
    QVERIFY(spy.wait(10000));
    const QJsonArray requests = m_fake.Requests(searchPath());
    QCOMPARE(requests.size(), 1);
    const QJsonObject request = requests.first().toObject();
    QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    // Looks for a part of the value only, so a charset added to the content type does not fail the
    // test.
    QVERIFY(request.value(QStringLiteral("headers"))
                .toObject()
                .value(QStringLiteral("content-type"))
                .toString()
                .contains(QLatin1String("json")));
    // The recorded body is parsed before the comparison, so spacing and the order of keys do not
    // matter, while the order of the codes does.
    QCOMPARE(QJsonDocument::fromJson(request.value(QStringLiteral("body")).toString().toUtf8()).array(), body);
}

void TestZavCodeSearcher::replies_data()
{
    QTest::addColumn<QJsonObject>("rule");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("ids");
    const QString code = QStringLiteral("resultCode");
    const QString data = QStringLiteral("data");
    const QString success = QStringLiteral("00000000");
    // A search succeeds only with the result code "00000000" and a data array that has entries.
    // The following rows break one of these conditions each, or the transport, and expect failure
    // with no ids.
    QTest::newRow("goods ids")
        << QJsonObject{{QStringLiteral("body"),
                        QJsonObject{{code, success}, {data, QJsonArray{QStringLiteral("101"), QStringLiteral("102")}}}}}
        << true << QStringList{QStringLiteral("101"), QStringLiteral("102")};
    QTest::newRow("empty list") << QJsonObject{{QStringLiteral("body"),
                                                QJsonObject{{code, success}, {data, QJsonArray()}}}}
                                << false << QStringList();
    // The ids are present and well formed, so this shows that the result code alone decides
    // against them.
    QTest::newRow("other result") << QJsonObject{{QStringLiteral("body"),
                                                  QJsonObject{{code, QStringLiteral("10000001")},
                                                              {data, QJsonArray{QStringLiteral("101")}}}}}
                                  << false << QStringList();
    QTest::newRow("data not an array") << QJsonObject{{QStringLiteral("body"),
                                                       QJsonObject{{code, success}, {data, QStringLiteral("101")}}}}
                                       << false << QStringList();
    QTest::newRow("not JSON") << QJsonObject{{QStringLiteral("mode"), QStringLiteral("nonjson")}} << false
                              << QStringList();
    QTest::newRow("no body") << QJsonObject{{QStringLiteral("mode"), QStringLiteral("empty")}} << false
                             << QStringList();
    QTest::newRow("connection dropped") << QJsonObject{{QStringLiteral("mode"), QStringLiteral("drop")}} << false
                                        << QStringList();
    // The HTTP status is not looked at: a success body counts.
    QTest::newRow("status 500 with a success body")
        << QJsonObject{{QStringLiteral("status"), 500},
                       {QStringLiteral("body"), QJsonObject{{code, success}, {data, QJsonArray{QStringLiteral("7")}}}}}
        << true << QStringList{QStringLiteral("7")};
}

void TestZavCodeSearcher::replies()
{
    QFETCH(QJsonObject, rule);
    QFETCH(bool, ok);
    QFETCH(QStringList, ids);
    QVERIFY(reply(rule));
    TZavCodeSearcher searcher(TZavCode(0, 1234567890, 1));
    QSignalSpy spy(&searcher, &TZavCodeSearcher::SearchFinished);
    searcher.Search(true, true);
    QVERIFY(spy.wait(10000));
    // A broken answer or dropped connection must also be reported, and by a single signal; a
    // caller waiting for SearchFinished would otherwise hang or act twice.
    QCOMPARE(spy.count(), 1);
    // The signal carries the outcome first and the ids second.
    QCOMPARE(spy.at(0).at(0).toBool(), ok);
    QCOMPARE(spy.at(0).at(1).toStringList(), ids);
}

void TestZavCodeSearcher::secondSearchWhileBusyIsIgnored()
{
    // The delay keeps the first request open, so that the second call meets a searcher that is
    // still busy.
    QVERIFY(reply(
        QJsonObject{{QStringLiteral("delayMs"), 300},
                    {QStringLiteral("body"), QJsonObject{{QStringLiteral("resultCode"), QStringLiteral("00000000")},
                                                         {QStringLiteral("data"), QJsonArray{QStringLiteral("5")}}}}}));
    TZavCodeSearcher searcher(TZavCode(0, 1234567890, 1));
    QSignalSpy spy(&searcher, &TZavCodeSearcher::SearchFinished);
    searcher.Search(true, false);
    searcher.Search(true, false);
    QVERIFY(spy.wait(10000));
    // One recorded request shows that the second call was dropped and not sent alongside the
    // first.
    QCOMPARE(m_fake.Requests(searchPath()).size(), 1);
    // Once answered, the next search goes out.
    searcher.Search(true, false);
    QVERIFY(spy.wait(10000));
    // Three calls gave two signals: the ignored one neither reports a failure nor is made up for
    // later.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(m_fake.Requests(searchPath()).size(), 2);
}

void TestZavCodeSearcher::answersForOthersAreIgnored()
{
    QVERIFY(reply(
        QJsonObject{{QStringLiteral("body"), QJsonObject{{QStringLiteral("resultCode"), QStringLiteral("00000000")},
                                                         {QStringLiteral("data"), QJsonArray{QStringLiteral("5")}}}}}));
    TZavCodeSearcher searcher(TZavCode(0, 1234567890, 1));
    QSignalSpy spy(&searcher, &TZavCodeSearcher::SearchFinished);
    QObject other;
    QSignalSpy managerSpy(THttpRequestManager::Instance(), &THttpRequestManager::Finished);
    // A real request to the same URL, but made for another object. Waiting for the manager's own
    // signal makes sure the answer has been handed out before the spy is looked at.
    QVERIFY(THttpRequestManager::Instance()->Get(&other, TCommonApp::Instance()->GetSuffixSearchUrl()));
    QVERIFY(managerSpy.wait(10000));
    const QByteArray success = R"({"resultCode":"00000000","data":["5"]})";
    // The two direct calls are wrong in one argument each: here the object is the searcher but the
    // URL is another, below the URL is right but the object is not. Both carry a body that would
    // count as success, so only the object and the URL can tell them apart.
    searcher.OnRequestFinished(&searcher, QStringLiteral("http://127.0.0.1/other"), QNetworkReply::NoError, QString(),
                               200, success);
    searcher.OnRequestFinished(&other, TCommonApp::Instance()->GetSuffixSearchUrl(), QNetworkReply::NoError, QString(),
                               200, success);
    QCOMPARE(spy.count(), 0);
}

void TestZavCodeSearcher::unconfiguredServerFails()
{
    // No own server configured: the search still ends in exactly one failure.
    QSettings ini(THttpTestConfig::ServerIniPath(), QSettings::IniFormat);
    const QStringList keys = ini.allKeys();
    // The keys stay in the file with blank values, so this covers a server setting that is present
    // but empty.
    for (const QString& key : keys)
        ini.setValue(key, QString());
    // Writes the blanks to the file now, before the search reads the settings, and not at some
    // later turn of the event loop.
    ini.sync();
    TZavCodeSearcher searcher(TZavCode(0, 1234567890, 1));
    QSignalSpy spy(&searcher, &TZavCodeSearcher::SearchFinished);
    searcher.Search(true, true);
    // Polls the count instead of waiting for the next signal, so it also passes when the failure
    // was already emitted inside Search, which wait would miss.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
    QVERIFY(!spy.at(0).at(0).toBool());
}

// The requests and the spies need an event loop but no windows, so a core application without a
// GUI is enough.
QTEST_GUILESS_MAIN(TestZavCodeSearcher)
#include "TestZavCodeSearcher.moc"
