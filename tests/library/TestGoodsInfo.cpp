/*
 * Checks how goods information is asked for, read from replies and cached, using a fake goods
 * catalogue over HTTP. The fetcher tests make a fetcher of their own and compare the query that
 * reached the service or the map that came back. The cache tests go through the shared manager,
 * whose getters answer at once from what is stored and report fetched data later by signal. init
 * discards that manager and refills the catalogue, so a test starts with an empty cache and no
 * recorded queries. Tests that count signals create their spies before the first request.
 */
#include "app/THttpRequestManager.h"
#include "library/TShopMapManager.h"
#include "library/TZavGoodsInfoFetcher.h"
#include "library/TZavGoodsInfoManager.h"
#include "tests/library/TAccountRig.h"
#include "tests/support/THttpTestConfig.h"

#include <QtTest>

namespace {

// The first part of the path selects the fake's own-server area and belongs to the configured base
// address; the fetcher's own path follows it.
constexpr const char* kGoodsPath = "/own/pgsm/v1/goods/client/get";

// The id is a JSON value so that it can be sent as a number, the form in which the catalogue
// entries below give it. The default shop name "Sent" is a marker: it must not turn up in a cached
// record whose shop is unknown.
QJsonObject Item(const QJsonValue& id, const char* name, const char* shopId = "12", const char* shopName = "Sent")
{
    return {{L("id"), id},
            {L("name"), L(name)},
            {L("zavType"), L("zav")},
            {L("shopId"), L(shopId)},
            {L("shopName"), L(shopName)},
            {L("zavFileName"), L("book.zav")}};
}

using TGoodsMap = QMap<QString, TZavGoodsInfo>;

} // namespace

// The goods-information fetcher and cache against the stand-in's goods catalogue.
class TestGoodsInfo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void fetcherQuery_data();
    void fetcherQuery();
    void emptyListSendsNothing();
    void unsetServerEndsTheFetchEmpty();
    void fetcherReply_data();
    void fetcherReply();
    void unknownIdIsMadeAndFetched();
    void listFormFetchesCachedIdsAgain();
    void repeatedReplyChangesNothing();

private:
    bool SetCatalogue(const QJsonArray& goods);
    // The map of one fetch of ids, after rule (if any).
    TGoodsMap FetchOnce(const QStringList& ids, const QByteArray& rule = QByteArray());
    QStringList Queries() const;
    static bool WaitFor(QSignalSpy& spy, int count = 1) { return TAccountRig::Wait(spy, count); }

    TAccountRig m_rig;
};

void TestGoodsInfo::initTestCase()
{
    qRegisterMetaType<QNetworkReply::NetworkError>();
    // Registered under the written-out name because Qt matches signal argument types by text, and
    // the alias exists just in this file.
    qRegisterMetaType<TGoodsMap>("QMap<QString,TZavGoodsInfo>");
    qRegisterMetaType<TZavGoodsInfo>();
    qRegisterMetaType<QList<TZavGoodsInfo>>();
    QVERIFY(m_rig.Start());
}

void TestGoodsInfo::init()
{
    // The next call to Instance then begins with an empty cache; records kept from an earlier test
    // would hide the first-time signals that the tests count.
    TZavGoodsInfoManager::Shutdown();
    QVERIFY(m_rig.Reset());
    // Goods 9 belongs to shop 99, unlike the others, for the test of a shop that the shop map does
    // not have.
    QVERIFY(SetCatalogue({Item(7, "Seven"), Item(9, "Nine", "99"), Item(21, "Twenty-one")}));
}

void TestGoodsInfo::cleanupTestCase()
{
    TZavGoodsInfoManager::Shutdown();
    TShopMapManager::Shutdown();
    THttpRequestManager::Shutdown();
}

bool TestGoodsInfo::SetCatalogue(const QJsonArray& goods)
{
    return m_rig.Fake().SetGoods(goods);
}

// A refused rule or a missing answer gives a map with one telling key, so the caller's comparison
// fails and shows the reason. An empty map therefore always means that the fetch ended without
// goods.
TGoodsMap TestGoodsInfo::FetchOnce(const QStringList& ids, const QByteArray& rule)
{
    if (!rule.isEmpty() && !m_rig.Fake().AddRule(rule))
        return {{L("rule refused"), {}}};
    TZavGoodsInfoFetcher fetcher;
    QSignalSpy finished(&fetcher, &TZavGoodsInfoFetcher::SigFinished);
    fetcher.Fetch(ids);
    if (!WaitFor(finished))
        return {{L("no answer"), {}}};
    return finished.first().at(0).value<TGoodsMap>();
}

// The queries as the service received them, still escaped and in order of arrival. Comparing the
// full list also proves that no further request was sent.
QStringList TestGoodsInfo::Queries() const
{
    QStringList queries;
    for (const QJsonValue& record : m_rig.Requests(L(kGoodsPath)))
        // QUrl sends escapes upper-case; the separators are the only ones that differ here.
        queries.append(record.toObject().value(L("query")).toString().replace(L("%2C"), L("%2c")));
    return queries;
}

// Each non-empty id is escaped and followed by an escaped comma. The percent sign is escaped as
// well: "3%2c4" is sent as "3%252c4", so text that looks like a separator stays part of one id.
void TestGoodsInfo::fetcherQuery_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("query");
    QTest::newRow("in order, separator after the last") << QStringList{L("7"), L("9")} << L("idList=7%2c9%2c");
    QTest::newRow("neither sorted nor unique") << QStringList{L("9"), L("7"), L("9")} << L("idList=9%2c7%2c9%2c");
    // Empty ids add neither text nor separator, but a list that contains them is not an empty
    // list, so the request is still sent.
    QTest::newRow("empty ids still ask") << QStringList{L(""), L("")} << L("idList=");
    QTest::newRow("an id cannot add a query item")
        << QStringList{L("a&b"), L("1 2"), L("3%2c4")} << L("idList=a%26b%2c1%202%2c3%252c4%2c");
}

void TestGoodsInfo::fetcherQuery()
{
    QFETCH(QStringList, ids);
    QFETCH(QString, query);
    QVERIFY(TZavGoodsInfoFetcher::UrlFor(ids).endsWith(L("/pgsm/v1/goods/client/get?") + query));
    // The returned map does not matter here; the call is made so that the service records the
    // query.
    FetchOnce(ids);
    QCOMPARE(Queries(), QStringList{query});
}

void TestGoodsInfo::emptyListSendsNothing()
{
    TZavGoodsInfoFetcher fetcher;
    QSignalSpy finished(&fetcher, &TZavGoodsInfoFetcher::SigFinished);
    fetcher.Fetch(QStringList());
    // The empty calls come first and a real one follows. Had either of them sent a request or
    // signalled an end, it would show up as a second query or a second signal in the checks below.
    TZavGoodsInfoManager::Instance()->FetchGoodsInfo(QStringList());
    fetcher.Fetch(L("7"));
    QVERIFY(WaitFor(finished));
    // Gives a signal that is still queued the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(Queries(), QStringList{L("idList=7%2c")});
}

// With no own server configured nothing is sent, and the fetch still ends, empty.
void TestGoodsInfo::unsetServerEndsTheFetchEmpty()
{
    THttpTestConfig::SetServerValue(L("url/taveloserver"), QString());
    QCOMPARE(FetchOnce({L("7")}), TGoodsMap());
    QVERIFY(Queries().isEmpty());
    // Put back for the tests that follow, and to show that a new fetcher works again as soon as
    // the address is set.
    THttpTestConfig::SetServerValue(L("url/taveloserver"), m_rig.Fake().BaseUrl(L("own")));
    QCOMPARE(FetchOnce({L("7")}).keys(), QStringList{L("7")});
}

void TestGoodsInfo::fetcherReply_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<QStringList>("answered"); // goodsId=name
    // The catalogue has no goods 8: an id the server does not know is missing from the map, not
    // present as an empty record.
    QTest::newRow("known ids") << QStringList{L("7"), L("9"), L("8")} << QByteArray()
                               << QStringList{L("7=Seven"), L("9=Nine")};
    // The rule replaces the catalogue reply. Of its four items, 0 and -3 are dropped, and the
    // second item with id 5 overwrites the first, which leaves "5=Later".
    const QByteArray zeroAndNegative = R"({"path": "/own/pgsm/v1/goods/client/get", "body": {"resultCode": "00000000",
        "data": [{"id": 0, "name": "Zero"}, {"id": -3, "name": "Minus"}, {"id": 5, "name": "First"},
                 {"id": 5, "name": "Later"}]}})";
    QTest::newRow("zero and negative ids skipped, a later duplicate wins")
        << QStringList{L("5")} << zeroAndNegative << QStringList{L("5=Later")};
    // From here on the reply is unusable in a different way per row, and the fetch must still
    // finish, with an empty map.
    QTest::newRow("HTTP error") << QStringList{L("7")}
                                << QByteArray(R"({"path": "/own/pgsm/v1/goods/client/get", "status": 500})")
                                << QStringList();
    QTest::newRow("body is an array") << QStringList{L("7")}
                                      << QByteArray(R"({"path": "/own/pgsm/v1/goods/client/get", "bodyText": "[]"})")
                                      << QStringList();
    QTest::newRow("not JSON") << QStringList{L("7")}
                              << QByteArray(R"({"path": "/own/pgsm/v1/goods/client/get", "mode": "nonjson"})")
                              << QStringList();
    QTest::newRow("dropped") << QStringList{L("7")}
                             << QByteArray(R"({"path": "/own/pgsm/v1/goods/client/get", "mode": "drop"})")
                             << QStringList();
}

void TestGoodsInfo::fetcherReply()
{
    QFETCH(QStringList, ids);
    QFETCH(QByteArray, rule);
    QFETCH(QStringList, answered);
    const TGoodsMap map = FetchOnce(ids, rule);
    QStringList got;
    // A QMap is walked in key order, so the expected lists are sorted by id. The marker maps of
    // FetchOnce would give "=" here and so differ from an empty list.
    for (const TZavGoodsInfo& info : map)
        got.append(info.goodsId + L("=") + info.name);
    QCOMPARE(got, answered);
}

// Asking for an id that is not cached answers at once with a record holding nothing but the id,
// and starts a fetch whose result comes by signal.
void TestGoodsInfo::unknownIdIsMadeAndFetched()
{
    TZavGoodsInfoManager* cache = TZavGoodsInfoManager::Instance();
    QSignalSpy updated(cache, &TZavGoodsInfoManager::SigGoodsInfoUpdated);
    QSignalSpy listUpdated(cache, &TZavGoodsInfoManager::SigGoodsInfoListUpdated);
    TZavGoodsInfo info;
    // A leftover name shows whether the getter replaces the whole record or just sets the id.
    info.name = L("stale");
    cache->GetGoodsInfo(L("9"), &info);
    TZavGoodsInfo empty;
    empty.goodsId = L("9");
    QVERIFY(info == empty);
    QVERIFY(WaitFor(listUpdated));
    // The signal for the single record must have been sent by the time the list signal arrives.
    QCOMPARE(updated.size(), 1);
    const TZavGoodsInfo fresh = updated.first().at(0).value<TZavGoodsInfo>();
    QCOMPARE(fresh.name, L("Nine"));
    QCOMPARE(fresh.shopName, QString()); // shop 99 is not in the shop map, whatever the server sent
    cache->GetCachedGoodsInfo(L("9"), &info);
    QCOMPARE(info.name, L("Nine"));
    // One query in all: reading through GetCachedGoodsInfo does not ask the server again.
    QCOMPARE(Queries(), QStringList{L("idList=9%2c")});
}

// The list getter fills the map from the cache and fetches all the ids again, cached or not.
void TestGoodsInfo::listFormFetchesCachedIdsAgain()
{
    TZavGoodsInfoManager* cache = TZavGoodsInfoManager::Instance();
    QSignalSpy listUpdated(cache, &TZavGoodsInfoManager::SigGoodsInfoListUpdated);
    // The junk entry must disappear, since the getter replaces the map rather than adding to it.
    TGoodsMap out{{L("junk"), {}}};
    cache->GetGoodsInfo(QStringList{L("7"), L("21"), L("7")}, &out);
    // Map keys are ordered as text, so "21" comes before "7". The query keeps the order of the
    // request instead and drops the repeated 7, giving 7 and then 21.
    QCOMPARE(out.keys(), (QStringList{L("21"), L("7")}));
    QVERIFY(WaitFor(listUpdated));
    QCOMPARE(listUpdated.first().at(0).value<QList<TZavGoodsInfo>>().size(), 2);
    cache->GetGoodsInfo(QStringList{L("21"), L("7")}, &out);
    // Checked before the second answer can arrive, so this name comes from the cache.
    QCOMPARE(out.value(L("7")).name, L("Seven"));
    QVERIFY(WaitFor(listUpdated, 2));
    QCOMPARE(Queries(), (QStringList{L("idList=7%2c21%2c"), L("idList=21%2c7%2c")}));
}

// The list signal marks the end of each fetch, even when nothing changed; the signal for a single
// record is sent just when the data differs from the cache.
void TestGoodsInfo::repeatedReplyChangesNothing()
{
    TZavGoodsInfoManager* cache = TZavGoodsInfoManager::Instance();
    QSignalSpy updated(cache, &TZavGoodsInfoManager::SigGoodsInfoUpdated);
    QSignalSpy listUpdated(cache, &TZavGoodsInfoManager::SigGoodsInfoListUpdated);
    cache->FetchGoodsInfo({L("7")});
    QVERIFY(WaitFor(listUpdated));
    QCOMPARE(updated.size(), 1);
    cache->FetchGoodsInfo({L("7")});
    QVERIFY(WaitFor(listUpdated, 2));
    QCOMPARE(updated.size(), 1);
    QVERIFY(listUpdated.at(1).at(0).value<QList<TZavGoodsInfo>>().isEmpty());
    // A failed fetch keeps the cache and reports an empty change list.
    QVERIFY(m_rig.Fake().AddRule(R"({"path": "/own/pgsm/v1/goods/client/get", "status": 500})"));
    cache->FetchGoodsInfo({L("7")});
    QVERIFY(WaitFor(listUpdated, 3));
    QVERIFY(listUpdated.at(2).at(0).value<QList<TZavGoodsInfo>>().isEmpty());
    TZavGoodsInfo info;
    cache->GetCachedGoodsInfo(L("7"), &info);
    // The error reply has not wiped the record stored by the first fetch.
    QCOMPARE(info.name, L("Seven"));
}

QTEST_GUILESS_MAIN(TestGoodsInfo)
#include "TestGoodsInfo.moc"
