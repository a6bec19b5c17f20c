/*
 * Feeds pay and download records straight into the cloud goods manager's slots and reads the
 * resulting list back through its query calls. The manager is one shared instance, so init()
 * empties it, its downloading test and the fake source before each test and data row. A goods'
 * details come from that fake source when a record arrives, or later through
 * OnGoodsInfoListUpdated(), and the views filter lets an entry through once it has them. The
 * helpers reduce query results to id lists, latest record first, so that one comparison covers
 * both content and order.
 */
#include "app/THttpRequestManager.h"
#include "library/TCloudGoodsManager.h"
#include "library/TPayRecordManager.h"
#include "tests/library/TLibraryTestFiles.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

TCloudGoodsManager* Cloud()
{
    return TCloudGoodsManager::Instance();
}

TPayRecord Pay(const char* goodsId, const char* time)
{
    return {L(goodsId), L(time)};
}

TDownloadRecord Download(const char* goodsId, const char* time)
{
    // The middle field stays empty, as these tests need just the id and the time of a download.
    return {L(goodsId), QString(), L(time)};
}

TZavGoodsInfo Goods(const char* goodsId, int zavType)
{
    TZavGoodsInfo info = TLibraryTestFiles::ValidGoods(L(goodsId));
    info.zavType = zavType;
    return info;
}

QList<TCloudGoodsInfo> All()
{
    QList<TCloudGoodsInfo> result;
    Cloud()->QueryCloudGoodsInfo(
        result, [](const TCloudGoodsInfo&) { return true; },
        [](const TCloudGoodsInfo& a, const TCloudGoodsInfo& b) { return a.recordTime > b.recordTime; });
    return result;
}

QStringList Ids(const QList<TCloudGoodsInfo>& entries)
{
    QStringList ids;
    for (const TCloudGoodsInfo& entry : entries)
        ids.append(entry.goodsId);
    return ids;
}

// Runs the filter through both the query and the count. If the two disagree, a marker that is no
// goods id is appended, so the caller's comparison with its expected ids fails and shows why.
QStringList Kept(const TCloudGoodsManager::TFilter& filter)
{
    QList<TCloudGoodsInfo> result;
    Cloud()->QueryCloudGoodsInfo(
        result, filter, [](const TCloudGoodsInfo& a, const TCloudGoodsInfo& b) { return a.recordTime > b.recordTime; });
    QStringList ids = Ids(result);
    if (Cloud()->CountCloudGoods(filter) != ids.size())
        ids.append(L("<count differs>"));
    return ids;
}

} // namespace

// The cloud goods list, its slots driven directly with a goods-information source the test steers.
class TestCloudGoods : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void paidAndDownloadedIsListedOnce_data();
    void paidAndDownloadedIsListedOnce();
    void payListTakesRecordsAndSignalsOnce();
    void emptyListsAndClear();
    void viewsFilter();
    void orderIsLatestFirstThenDescendingIds();

private:
    TFakeGoodsSource m_source;
};

void TestCloudGoods::initTestCase()
{
    Cloud()->SetGoodsInfoSource(&m_source);
}

// Also undoes what a failed test left behind: viewsFilter() sets a downloading test, and a failure
// before its reset would otherwise hide goods "200" in later tests.
void TestCloudGoods::init()
{
    Cloud()->Clear();
    Cloud()->SetDownloadingTest({});
    m_source.records.clear();
}

// The manager holds a pointer to m_source, so it is shut down here, while this object and its
// member still exist.
void TestCloudGoods::cleanupTestCase()
{
    TCloudGoodsManager::Shutdown();
    TPayRecordManager::Shutdown();
    THttpRequestManager::Shutdown();
}

void TestCloudGoods::paidAndDownloadedIsListedOnce_data()
{
    QTest::addColumn<bool>("payFirst");
    QTest::newRow("pay first") << true;
    QTest::newRow("download first") << false;
}

// The first record to arrive fixes the time, while source ends as 1 in either order. With the
// download first, the entry keeps 2026-02-01 even though the pay record of 2026-03-01 comes later.
void TestCloudGoods::paidAndDownloadedIsListedOnce()
{
    QFETCH(bool, payFirst);
    const QList<TPayRecord> pays{Pay("7", "2026-03-01T10:00:00")};
    const QList<TDownloadRecord> downloads{Download("7", "2026-02-01T10:00:00")};
    if (payFirst) {
        Cloud()->OnGetPayRecord(pays);
        Cloud()->OnGetDownloadRecord(downloads);
    } else {
        Cloud()->OnGetDownloadRecord(downloads);
        Cloud()->OnGetPayRecord(pays);
    }
    const QList<TCloudGoodsInfo> all = All();
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first().source, 1);
    QCOMPARE(all.first().recordTime, payFirst ? pays.first().PayDateTime() : downloads.first().DownloadDateTime());
}

void TestCloudGoods::payListTakesRecordsAndSignalsOnce()
{
    // Goods 1 is listed before the pay list names it, so that list must merge one entry and add
    // two: three in all, not four.
    Cloud()->OnGetDownloadRecord({Download("1", "2026-01-01T00:00:00")});
    m_source.records.insert(L("2"), Goods("2", 2));
    // Forgets the ids asked for so far, so that the comparison below sees those of the pay list
    // alone. The spy is likewise created after the download's own signal.
    m_source.asked.clear();
    QSignalSpy updated(Cloud(), &TCloudGoodsManager::SigUpdated);
    Cloud()->OnGetPayRecord({Pay("1", "2026-01-05T00:00:00"), Pay("2", "2026-01-02T00:00:00"), Pay("3", "not a time")});
    QCOMPARE(updated.count(), 1);
    QCOMPARE(m_source.asked, QStringList({L("1"), L("2"), L("3")}));
    const QList<TCloudGoodsInfo> all = All();
    QCOMPARE(all.size(), 3);
    for (const TCloudGoodsInfo& entry : all)
        QCOMPARE(entry.source, 1);
    // Only the cached record arrived; the others wait for the list update, the invalid time still lists.
    const TCloudGoodsManager::TFilter both = Cloud()->ViewsFilter(3, {});
    QCOMPARE(Kept(both), QStringList({L("2")}));
    // The entry without a valid time may sort to either end, so both ends are accepted.
    QVERIFY(!all.last().recordTime.isValid() || !all.first().recordTime.isValid());
    // Goods 99 has no record in the list, so its details must not create an entry.
    Cloud()->OnGoodsInfoListUpdated({Goods("1", 1), Goods("99", 1)});
    QCOMPARE(updated.count(), 2);
    // Goods 1 comes after goods 2 because it kept its download time, 2026-01-01. Its pay time of
    // 2026-01-05 would have put it first.
    QCOMPARE(Kept(both), QStringList({L("2"), L("1")}));
    // An empty update still signals, unlike the empty record lists in emptyListsAndClear().
    Cloud()->OnGoodsInfoListUpdated({});
    QCOMPARE(updated.count(), 3);
}

void TestCloudGoods::emptyListsAndClear()
{
    QSignalSpy updated(Cloud(), &TCloudGoodsManager::SigUpdated);
    Cloud()->OnGetPayRecord({});
    Cloud()->OnGetDownloadRecord({});
    Cloud()->Clear();
    QCOMPARE(updated.count(), 0);
    Cloud()->OnGetDownloadRecord({Download("5", "2026-01-01T00:00:00")});
    QCOMPARE(updated.count(), 1);
    Cloud()->Clear();
    // The second call finds the list already empty and stays silent, so the count goes from 1 to 2
    // and not to 3.
    Cloud()->Clear();
    QCOMPARE(updated.count(), 2);
    QVERIFY(All().isEmpty());
}

// The first argument of ViewsFilter() acts as a mask over zavType: 1 keeps type 1, 2 keeps type 2,
// 3 keeps both and 0 keeps none. The records are put into the source before the pay list arrives,
// because that is when they are looked up.
void TestCloudGoods::viewsFilter()
{
    for (const char* id : {"100", "0100", "200"})
        m_source.records.insert(L(id), Goods(id, qstrcmp(id, "200") == 0 ? 2 : 1));
    Cloud()->OnGetPayRecord(
        {Pay("100", "2026-01-03T00:00:00"), Pay("0100", "2026-01-02T00:00:00"), Pay("200", "2026-01-01T00:00:00")});
    QCOMPARE(Kept(Cloud()->ViewsFilter(3, {})), QStringList({L("100"), L("0100"), L("200")}));
    QCOMPARE(Kept(Cloud()->ViewsFilter(1, {})), QStringList({L("100"), L("0100")}));
    QCOMPARE(Kept(Cloud()->ViewsFilter(2, {})), QStringList({L("200")}));
    QCOMPARE(Kept(Cloud()->ViewsFilter(0, {})), QStringList());
    // Ids are compared as text: leaving out "100" keeps "0100", though both are the same number.
    QCOMPARE(Kept(Cloud()->ViewsFilter(3, {L("100")})), QStringList({L("0100"), L("200")}));
    // A goods being downloaded is hidden, not removed: "200" is back as soon as the test is taken
    // away again.
    Cloud()->SetDownloadingTest([](const QString& goodsId) { return goodsId == L("200"); });
    QCOMPARE(Kept(Cloud()->ViewsFilter(3, {})), QStringList({L("100"), L("0100")}));
    Cloud()->SetDownloadingTest({});
    QCOMPARE(Kept(Cloud()->ViewsFilter(3, {})), QStringList({L("100"), L("0100"), L("200")}));
}

// Goods a and c share a time and the comparator of All() looks at nothing else, so the order of
// the tie comes from the manager. It must be c before a, which is not the order they arrived in.
void TestCloudGoods::orderIsLatestFirstThenDescendingIds()
{
    Cloud()->OnGetPayRecord({Pay("a", "2026-01-01T00:00:00"), Pay("b", "2026-01-02T00:00:00"),
                             Pay("c", "2026-01-01T00:00:00"), Pay("d", "2026-01-03T00:00:00")});
    QCOMPARE(Ids(All()), QStringList({L("d"), L("b"), L("c"), L("a")}));
}

QTEST_GUILESS_MAIN(TestCloudGoods)
#include "TestCloudGoods.moc"
