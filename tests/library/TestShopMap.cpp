/*
 * Fetches shop lists from a fake server and checks which names the map then gives for an id. Fetch
 * turns one request into a text, which each data row compares with its expected answer before it
 * looks names up. The tests depend on their order: the first needs a process in which the shop
 * manager has not been made yet, and rows of fetches rely on the map that earlier rows left
 * behind.
 */
#include "app/THttpRequestManager.h"
#include "content/records/TLocalGoodsInfo.h"
#include "library/TGoodsItemInfo.h"
#include "library/TShopMapManager.h"
#include "library/TShopNameLookup.h"
#include "tests/library/TAccountRig.h"
#include "tests/support/THttpTestConfig.h"

#include <QtTest>

namespace {

TShopMapManager* Shops()
{
    return TShopMapManager::Instance();
}

QJsonObject Shop(const QJsonValue& id, const char* name)
{
    return {{L("id"), id}, {L("name"), L(name)}};
}

} // namespace

// The shop map against the stand-in's shop list.
class TestShopMap : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void emptyBeforeTheFirstFetch();
    void fetches_data();
    void fetches();
    void localRowShowsItsShopName();

private:
    // One fetch; "ok <count>" or the failure text.
    QString Fetch();

    TAccountRig m_rig;
};

void TestShopMap::initTestCase()
{
    qRegisterMetaType<QNetworkReply::NetworkError>();
    QVERIFY(m_rig.Start());
}

void TestShopMap::cleanupTestCase()
{
    TShopMapManager::Shutdown();
    THttpRequestManager::Shutdown();
}

QString TestShopMap::Fetch()
{
    QSignalSpy ok(Shops(), &TShopMapManager::FetchShopMapSuccess);
    QSignalSpy fail(Shops(), &TShopMapManager::FetchShopMapFail);
    Shops()->FetchShopMap();
    // Waits at most 160 times 50 ms, 8 seconds in all. wait watches ok alone but runs the event
    // loop, so a failure is recorded too and ends the loop after the current slice.
    for (int i = 0; i < 160 && ok.isEmpty() && fail.isEmpty(); ++i)
        ok.wait(50);
    if (!ok.isEmpty())
        return QStringLiteral("ok %1").arg(ok.first().at(0).toInt());
    return fail.isEmpty() ? L("no answer") : fail.first().at(0).toString();
}

void TestShopMap::emptyBeforeTheFirstFetch()
{
    // Has to come before the first call of Shops(), which makes the manager. The static lookup
    // must cope without one and give an empty name.
    QVERIFY(!TShopMapManager::Existing());
    QCOMPARE(TShopNameLookup::GetShopName(L("12")), QString());
    QCOMPARE(Shops()->GetShopName(L("12")), QString());
}

void TestShopMap::fetches_data()
{
    QTest::addColumn<QJsonArray>("shops");
    QTest::addColumn<QByteArray>("rule"); // "refused" points the own server at a closed port
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("lookups"); // id=name after the fetch

    const QJsonArray good{Shop(12, "Twelve"), Shop(7, "Seven"), Shop(7, "Seven again")};
    // Three entries give a count of 2 because the second shop 7 replaces the first. Ids are looked
    // up as written, so 012 does not find 12.
    QTest::newRow("numbers, a later duplicate wins")
        << good << QByteArray() << L("ok 2") << QStringList{L("12=Twelve"), L("7=Seven again"), L("012=")};
    // None of the four entries is usable, so the fetch fails and the names from the row before
    // stay.
    QTest::newRow("string id, 12.5, zero and no name keep the map")
        << QJsonArray{Shop(L("13"), "Str"), Shop(12.5, "Half"), Shop(0, "Zero"), Shop(14, "")} << QByteArray()
        << L("map isEmpty") << QStringList{L("12=Twelve"), L("13="), L("14=")};
    QTest::newRow("not JSON") << QJsonArray() << QByteArray(R"({"path": "/own/pss/v1/shop-list", "mode": "nonjson"})")
                              << L("FromJson Fail") << QStringList{L("12=Twelve")};
    QTest::newRow("refused port") << QJsonArray() << QByteArray("refused") << L("Connection refused(0)")
                                  << QStringList{L("12=Twelve")};
    QTest::newRow("replaced whole") << QJsonArray{Shop(15, "Fifteen")} << QByteArray() << L("ok 1")
                                    << QStringList{L("15=Fifteen"), L("12=")};
}

void TestShopMap::fetches()
{
    QFETCH(QJsonArray, shops);
    QFETCH(QByteArray, rule);
    QFETCH(QString, answer);
    QFETCH(QStringList, lookups);
    QVERIFY(m_rig.Reset(QJsonObject{{L("shops"), shops}}));
    if (rule == "refused")
        THttpTestConfig::SetServerValue(L("url/taveloserver"),
                                        QStringLiteral("http://127.0.0.1:%1/own").arg(TFakeServices::FreePort()));
    else if (!rule.isEmpty())
        QVERIFY(m_rig.Fake().AddRule(rule));
    QCOMPARE(Fetch(), answer);
    // "7=Seven again" splits into the id 7 and the name to expect; "012=" expects the empty name
    // of an unknown shop.
    for (const QString& lookup : lookups)
        QCOMPARE(Shops()->GetShopName(lookup.section(QLatin1Char('='), 0, 0)), lookup.section(QLatin1Char('='), 1));
}

void TestShopMap::localRowShowsItsShopName()
{
    QVERIFY(m_rig.Reset(QJsonObject{{L("shops"), QJsonArray{Shop(12, "Twelve")}}}));
    QCOMPARE(Fetch(), L("ok 1"));
    TLocalGoodsInfo local;
    // The publisher differs from the shop's name, so the result shows which of them was used. The
    // list gives the id as the number 12 and this record as text, and the two must still match.
    local.publisher = L("From the file");
    local.goodsInfo.goodsId = L("100");
    local.goodsInfo.name = L("Book");
    local.goodsInfo.zavType = 1;
    local.goodsInfo.shopId = L("12");
    QCOMPARE(TGoodsItemInfo::FromLocal(local).shopName, L("Twelve"));
}

QTEST_GUILESS_MAIN(TestShopMap)
#include "TestShopMap.moc"
