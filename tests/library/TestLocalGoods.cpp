/*
 * Drives a new TLocalGoodsManager in each test through file reports, deletions, monitor changes
 * and late goods records, then checks its queries and the number of SigUpdated signals. Parse
 * results reach the manager through the event loop, so a test waits with a QTRY macro before it
 * looks at the list. Where a parse leaves no trace in the list, its log line is the sign that it
 * has ended. The files lie in a temporary folder made for each test, while the log, TCommonApp and
 * TSignalBridgeManager are shared by the whole process.
 */
#include "app/TCommonApp.h"
#include "app/TSignalBridgeManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLocalGoodsManager.h"
#include "tests/library/TLibraryTestFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Upper bound in milliseconds for one QTRY wait. A condition that holds earlier ends the wait, so
// the size of this value costs time only when a test fails.
constexpr int kWaitMs = 5000;

bool KeepAll(const TLocalGoodsInfo&)
{
    return true;
}

} // namespace

class TestLocalGoods : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fileReportedTwiceIsParsedOnce();
    void goodsId_data();
    void goodsId();
    void bothFilesOfOneGoodsGetTheLateRecord();
    void fileDeletedMidParseNeverReturns();
    void filesOfRemovedMonitorsNeverReturn();
    void deletionTellsThePagesAndDropsTheWait();
    void equalTimesComeInDescendingPathOrder();
    void typeMasks_data();
    void typeMasks();
    void removeAllMonitorsEmitsOnceOrNotAtAll();
    void monitorsFindFilesAndRefuseRelativeFolders();
    void parseHandOverRepeated();
    void reportQueuedBeforeRemovalIsDropped();

private:
    // A snapshot of the whole list, latest first. It does not follow later changes, so tests call
    // it again after each step.
    QList<TLocalGoodsInfo> All() const;
    QString Dir() const { return m_dir->path(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // The manager gets this object as a raw pointer, so it has to outlive m_manager. Reverse
    // destruction of the members keeps that order, as cleanup() does.
    std::unique_ptr<TFakeGoodsSource> m_source;
    std::unique_ptr<TLocalGoodsManager> m_manager;
    // Counts from init() on and is not cleared within a test, so the expected numbers are running
    // totals.
    std::unique_ptr<QSignalSpy> m_updated;
};

// Runs before each test function and before each data row, so no listed file or signal count
// carries over.
void TestLocalGoods::init()
{
    TLibraryTestFiles::CaptureLog();
    m_dir = std::make_unique<QTemporaryDir>();
    m_source = std::make_unique<TFakeGoodsSource>();
    m_manager = std::make_unique<TLocalGoodsManager>();
    // The source is set before any file is reported, because a parsed file with a goods id asks it
    // for the record.
    m_manager->SetGoodsInfoSource(m_source.get());
    m_updated = std::make_unique<QSignalSpy>(m_manager.get(), &TLocalGoodsManager::SigUpdated);
}

// Takes things down in the reverse order of init(): the manager goes while the source it points to
// and the folder with its files still exist.
void TestLocalGoods::cleanup()
{
    m_updated.reset();
    m_manager.reset();
    m_source.reset();
    m_dir.reset();
}

QList<TLocalGoodsInfo> TestLocalGoods::All() const
{
    QList<TLocalGoodsInfo> result;
    m_manager->QueryLocalGoodsInfo(result, &KeepAll, &TLibraryManagerNew::LatestFirst);
    return result;
}

// The first two reports come without the event loop running in between, so the second meets a file
// whose result has not been handled yet.
void TestLocalGoods::fileReportedTwiceIsParsedOnce()
{
    const QString path = TLibraryTestFiles::Zav(Dir(), QStringLiteral("5_twice.zav"), 1);
    QVERIFY(!path.isEmpty());
    m_manager->OnFileAdded(path);
    m_manager->OnFileAdded(path);
    QTRY_COMPARE_WITH_TIMEOUT(m_updated->count(), 1, kWaitMs);
    // The wait above ends as soon as the count is 1. This pause gives a second parse time to show
    // itself before the counts are compared again.
    QTest::qWait(100);
    QCOMPARE(TLibraryTestFiles::LogLines(path + QStringLiteral("\" success")), 1);
    QCOMPARE(m_updated->count(), 1);
    // A parse of a listed file changes nothing.
    m_manager->OnFileAdded(path);
    // The third report comes after the first result was handled, so the file is parsed again and
    // the log count goes from 1 to 2. The log is the only thing to wait for, since the signal
    // count stays at 1.
    QTRY_COMPARE_WITH_TIMEOUT(TLibraryTestFiles::LogLines(path + QStringLiteral("\" success")), 2, kWaitMs);
    QCOMPARE(m_updated->count(), 1);
    QCOMPARE(m_manager->GetGoodsFileCount(QStringLiteral("5")), 1);
}

// An empty goodsId column means that the file is listed without an id. A leading 0 counts as no
// id, just like a name without an underscore.
void TestLocalGoods::goodsId_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mapped");
    QTest::addColumn<QString>("goodsId");
    QTest::newRow("map.db beats the name")
        << QStringLiteral("123_x.zav") << QStringLiteral("900") << QStringLiteral("900");
    QTest::newRow("number of the name") << QStringLiteral("123_x.zav") << QString() << QStringLiteral("123");
    QTest::newRow("no underscore") << QStringLiteral("x.zav") << QString() << QString();
    QTest::newRow("zero") << QStringLiteral("0_x.zav") << QString() << QString();
}

void TestLocalGoods::goodsId()
{
    QFETCH(QString, name);
    QFETCH(QString, mapped);
    QFETCH(QString, goodsId);
    // Static, so it goes on over the data rows: 101, 102, 103, 104. Each row gets a uuid of its
    // own, and a mapping set in the process-wide TCommonApp by one row cannot answer for another.
    static int seed = 100;
    ++seed;
    const QString path = TLibraryTestFiles::Zav(Dir(), name, seed);
    QVERIFY(!path.isEmpty());
    QList<TLocalGoodsInfo> parsed = All();
    // The uuid of the written file is its seed as 32 hex digits: 101 is hex 65, which gives thirty
    // zeros followed by 65.
    const QString uuid = QStringLiteral("%1").arg(seed, 32, 16, QLatin1Char('0'));
    // Set before the report, because the mapping has to be in place when the parsed file gets its
    // id.
    TCommonApp::Instance()->SetGoodsIdByUuid(uuid, mapped);
    m_manager->OnFileAdded(path);
    QTRY_COMPARE_WITH_TIMEOUT(m_updated->count(), 1, kWaitMs);
    parsed = All();
    QCOMPARE(parsed.size(), 1);
    QCOMPARE(parsed.first().uuid, uuid);
    QCOMPARE(parsed.first().goodsInfo.goodsId, goodsId);
    // A file with an id asks the source once for exactly that id; a file without one asks for
    // nothing.
    QCOMPARE(m_source->asked, goodsId.isEmpty() ? QStringList() : QStringList{goodsId});
}

// One record serves several files: 55_a and 55_b share the goods id 55 and are both listed before
// the record arrives.
void TestLocalGoods::bothFilesOfOneGoodsGetTheLateRecord()
{
    const QString a = TLibraryTestFiles::Zav(Dir(), QStringLiteral("55_a.zav"), 2);
    const QString b = TLibraryTestFiles::Zav(Dir(), QStringLiteral("55_b.zav"), 3);
    m_manager->OnFileAdded(a);
    m_manager->OnFileAdded(b);
    QTRY_COMPARE_WITH_TIMEOUT(m_updated->count(), 2, kWaitMs);
    m_source->Arrive(TLibraryTestFiles::ValidGoods(QStringLiteral("77"))); // nobody waits for it
    QCOMPARE(m_updated->count(), 2);
    m_source->Arrive(TLibraryTestFiles::ValidGoods(QStringLiteral("55")));
    // The arrival changes two entries but adds one signal, 2 to 3. The count is compared without a
    // wait, so the signal has to come within Arrive().
    QCOMPARE(m_updated->count(), 3);
    const QList<TLocalGoodsInfo> listed = All();
    QCOMPARE(listed.size(), 2);
    for (const TLocalGoodsInfo& info : listed)
        QCOMPARE(info.goodsInfo.name, QStringLiteral("Goods 55"));
    // A record already at hand is taken at once.
    m_source->records.insert(QStringLiteral("56"), TLibraryTestFiles::ValidGoods(QStringLiteral("56")));
    // This time the source holds the record before the file is reported. No Arrive() follows, and
    // the file raises the total from 3 to 4.
    m_manager->OnFileAdded(TLibraryTestFiles::Zav(Dir(), QStringLiteral("56_c.zav"), 4));
    QTRY_COMPARE_WITH_TIMEOUT(m_updated->count(), 4, kWaitMs);
    QCOMPARE(All().size(), 3);
    QCOMPARE(m_manager->GetGoodsFileCount(QStringLiteral("56")), 1);
}

void TestLocalGoods::fileDeletedMidParseNeverReturns()
{
    const QString path = TLibraryTestFiles::Zav(Dir(), QStringLiteral("66_gone.zav"), 5);
    m_manager->OnFileAdded(path);
    m_manager->OnFileDeleted(path); // the result is still queued behind this
    // The list is empty from the start, so its emptiness proves something only after the log shows
    // that the parse result came in and was dropped.
    QTRY_COMPARE_WITH_TIMEOUT(TLibraryTestFiles::LogLines(path + QStringLiteral("\" dropped")), 1, kWaitMs);
    QVERIFY(All().isEmpty());
    // The dropped file must not be left waiting for its record either, or this arrival could bring
    // it back.
    m_source->Arrive(TLibraryTestFiles::ValidGoods(QStringLiteral("66")));
    QVERIFY(All().isEmpty());
    QCOMPARE(m_updated->count(), 0);
    // Reported again once it exists again, it is listed.
    m_manager->OnFileAdded(path);
    QTRY_COMPARE_WITH_TIMEOUT(All().size(), 1, kWaitMs);
}

// Covers a file that is already listed and one whose parse is still under way. No monitor was
// added, yet RemoveAllMonitors() takes both, as they were reported by hand.
void TestLocalGoods::filesOfRemovedMonitorsNeverReturn()
{
    const QString listed = TLibraryTestFiles::Zav(Dir(), QStringLiteral("70_listed.zav"), 6);
    const QString parsing = TLibraryTestFiles::Zav(Dir(), QStringLiteral("71_parsing.zav"), 7);
    m_manager->OnFileAdded(listed);
    QTRY_COMPARE_WITH_TIMEOUT(All().size(), 1, kWaitMs);
    m_manager->OnFileAdded(parsing);
    m_manager->RemoveAllMonitors();
    // One signal for listing the first file and one for the removal. The dropped parse adds none,
    // so the total is still 2 at the end.
    QCOMPARE(m_updated->count(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(TLibraryTestFiles::LogLines(parsing + QStringLiteral("\" dropped")), 1, kWaitMs);
    m_source->Arrive(TLibraryTestFiles::ValidGoods(QStringLiteral("70")));
    m_source->Arrive(TLibraryTestFiles::ValidGoods(QStringLiteral("71")));
    QVERIFY(All().isEmpty());
    QCOMPARE(m_updated->count(), 2);
}

void TestLocalGoods::deletionTellsThePagesAndDropsTheWait()
{
    // The bridge is shared by the process. A spy made here sees only what is sent during this
    // test.
    QSignalSpy pages(TSignalBridgeManager::Instance(), &TSignalBridgeManager::SendDownloadStatusToJs);
    const QString a = TLibraryTestFiles::Zav(Dir(), QStringLiteral("80_a.zav"), 8);
    const QString b = TLibraryTestFiles::Zav(Dir(), QStringLiteral("80_b.zav"), 9);
    m_manager->OnFileAdded(a);
    m_manager->OnFileAdded(b);
    QTRY_COMPARE_WITH_TIMEOUT(All().size(), 2, kWaitMs);
    m_manager->OnFileDeleted(a);
    // The pages hear of the deletion though 80_b still has the same goods id. The signal carries
    // the id first and then the status, here 0.
    QCOMPARE(pages.count(), 1);
    QCOMPARE(pages.at(0).at(0).toString(), QStringLiteral("80"));
    QCOMPARE(pages.at(0).at(1).toInt(), 0);
    m_manager->OnFileDeleted(a); // no longer listed
    QCOMPARE(pages.count(), 1);
    // The record comes after one of the two waiting files has gone: 80_b takes it, and 80_a must
    // not reappear.
    m_source->Arrive(TLibraryTestFiles::ValidGoods(QStringLiteral("80")));
    const QList<TLocalGoodsInfo> left = All();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().path, b);
    QVERIFY(left.first().goodsInfo.IsValid());
}

// The files are written in the order b, a, c, so neither the order of reporting nor ascending
// names would give the expected result.
void TestLocalGoods::equalTimesComeInDescendingPathOrder()
{
    QStringList paths;
    for (const char* name : {"b.zav", "a.zav", "c.zav"})
        paths.append(TLibraryTestFiles::Zav(Dir(), QLatin1String(name), int(paths.size()) + 20));
    // The newest file has the smallest name. It comes first only if time is compared before the
    // path.
    const QString newest = TLibraryTestFiles::Zav(Dir(), QStringLiteral("0_new.zav"), 30);
    // Uses the touch command to give the three files the same modification time, which writing
    // them one after the other would not ensure. Exit code 0 shows that it worked.
    QCOMPARE(QProcess::execute(QStringLiteral("touch"),
                               QStringList{QStringLiteral("-d"), QStringLiteral("2020-01-01 10:00")} + paths),
             0);
    QCOMPARE(
        QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), QStringLiteral("2021-01-01 10:00"), newest}),
        0);
    for (const QString& path : paths + QStringList{newest})
        m_manager->OnFileAdded(path);
    QTRY_COMPARE_WITH_TIMEOUT(All().size(), 4, kWaitMs);
    QStringList order;
    for (const TLocalGoodsInfo& info : All())
        order.append(QFileInfo(info.path).fileName());
    QCOMPARE(order, (QStringList{QStringLiteral("0_new.zav"), QStringLiteral("c.zav"), QStringLiteral("b.zav"),
                                 QStringLiteral("a.zav")}));
}

// The mask is a set of bits: 1 keeps .zav files, 2 keeps .zozu files, 3 keeps both and 0 keeps
// nothing.
void TestLocalGoods::typeMasks_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("0") << 0 << QStringList();
    QTest::newRow("1") << 1 << QStringList{QStringLiteral("1_a.zav")};
    QTest::newRow("2") << 2 << QStringList{QStringLiteral("2_b.zozu")};
    QTest::newRow("3") << 3 << QStringList{QStringLiteral("2_b.zozu"), QStringLiteral("1_a.zav")};
}

void TestLocalGoods::typeMasks()
{
    QFETCH(int, mask);
    QFETCH(QStringList, kept);
    const QString zav = TLibraryTestFiles::Zav(Dir(), QStringLiteral("1_a.zav"), 40);
    const QString zozu = TLibraryTestFiles::Zozu(Dir(), QStringLiteral("2_b.zozu"), 41);
    QVERIFY(!zozu.isEmpty());
    // Only the .zav file is dated back, so the .zozu file written just now comes first when mask 3
    // keeps both.
    QCOMPARE(
        QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), QStringLiteral("2020-01-01 10:00"), zav}), 0);
    m_manager->OnFileAdded(zav);
    m_manager->OnFileAdded(zozu);
    QTRY_COMPARE_WITH_TIMEOUT(All().size(), 2, kWaitMs);
    const auto filter = TLibraryManagerNew::TypeMaskFilter(mask);
    QList<TLocalGoodsInfo> result;
    QCOMPARE(m_manager->QueryLocalGoodsInfo(result, filter, &TLibraryManagerNew::LatestFirst), kept.size());
    QStringList names;
    for (const TLocalGoodsInfo& info : result)
        names.append(QFileInfo(info.path).fileName());
    QCOMPARE(names, kept);
    // Query, count and id list take the same filter and have to agree. The files have the
    // different goods ids 1 and 2, so there are as many ids as files.
    QCOMPARE(m_manager->CountLocalGoods(filter), kept.size());
    QStringList ids;
    QCOMPARE(m_manager->GetLocalGoodsIds(ids, filter), kept.size());
}

// An empty list gives no signal. Two listed files go with a single one, so the total rises from 2
// to 3 and not to 4.
void TestLocalGoods::removeAllMonitorsEmitsOnceOrNotAtAll()
{
    m_manager->RemoveAllMonitors();
    QCOMPARE(m_updated->count(), 0);
    m_manager->OnFileAdded(TLibraryTestFiles::Zav(Dir(), QStringLiteral("a.zav"), 50));
    m_manager->OnFileAdded(TLibraryTestFiles::Zav(Dir(), QStringLiteral("b.zav"), 51));
    QTRY_COMPARE_WITH_TIMEOUT(m_updated->count(), 2, kWaitMs);
    m_manager->RemoveAllMonitors();
    QCOMPARE(m_updated->count(), 3);
    QVERIFY(All().isEmpty());
}

void TestLocalGoods::monitorsFindFilesAndRefuseRelativeFolders()
{
    QVERIFY(!m_manager->AddMonitorDir(QStringLiteral("relative"), {QStringLiteral("*.zav")}, false));
    QVERIFY(!m_manager->AddMonitorDir(Dir() + QStringLiteral("/missing"), {QStringLiteral("*.zav")}, false));
    // The same folder spelled with an extra slash and dot is accepted and stored in its plain
    // form. The next call is therefore refused as a duplicate, even with a different last
    // argument.
    QVERIFY(m_manager->AddMonitorDir(Dir() + QStringLiteral("//."), {QStringLiteral("*.zav")}, false));
    QVERIFY(!m_manager->AddMonitorDir(Dir(), {QStringLiteral("*.zav")}, true));
    QCOMPARE(m_manager->GetMonitorDirs(), QStringList{Dir()});
    // Written after the monitor was added and never reported by hand, so only the monitor can
    // bring it into the list. The removal below is noticed in the same way.
    const QString path = TLibraryTestFiles::Zav(Dir(), QStringLiteral("9_found.zav"), 60);
    QTRY_COMPARE_WITH_TIMEOUT(All().size(), 1, kWaitMs);
    QCOMPARE(All().first().path, path);
    QVERIFY(QFile::remove(path));
    QTRY_VERIFY_WITH_TIMEOUT(All().isEmpty(), kWaitMs);
}

// Results come back queued while reports, deletions and removals keep arriving; every handed-over
// record stays alive until its result has been handled, and only existing files end up listed.
void TestLocalGoods::parseHandOverRepeated()
{
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths.append(TLibraryTestFiles::Zav(Dir(), QStringLiteral("%1_round.zav").arg(i + 1), 70 + i));
    // The steps repeat every 4, 3 and 5 rounds. These numbers share no factor, so none of the 25
    // rounds repeats the combination of another.
    for (int round = 0; round < 25; ++round) {
        for (const QString& path : paths)
            m_manager->OnFileAdded(path);
        m_manager->OnFileDeleted(paths.at(round % 4));
        if (round % 3 == 0)
            m_manager->RemoveAllMonitors();
        m_manager->OnFileAdded(paths.at((round + 1) % 4)); // again, while its parse may be under way
        // Events run only in every fifth round, so results pile up behind several rounds of
        // reports and deletions.
        if (round % 5 == 0)
            QCoreApplication::processEvents();
    }
    // The last rounds may have deleted or dropped any of the files, so all four are reported once
    // more before the final count.
    for (const QString& path : paths)
        m_manager->OnFileAdded(path);
    QTRY_COMPARE_WITH_TIMEOUT(All().size(), 4, kWaitMs);
    QVERIFY(QFile::remove(paths.at(0)));
    // Empties the list first. The 3 below then comes from new parses and not from entries that
    // were left over.
    m_manager->RemoveAllMonitors();
    for (const QString& path : paths)
        m_manager->OnFileAdded(path);
    QTRY_COMPARE_WITH_TIMEOUT(All().size(), 3, kWaitMs);
    // The wait above could end at 3 on the way to 4. The pause and the second comparison rule out
    // that the missing file is listed late.
    QTest::qWait(100);
    QCOMPARE(All().size(), 3);
}

void TestLocalGoods::reportQueuedBeforeRemovalIsDropped()
{
    TLibraryTestFiles::Zav(Dir(), QStringLiteral("3_late.zav"), 90);
    QVERIFY(m_manager->AddMonitorDir(Dir(), {QStringLiteral("*.zav")}, false));
    // The monitor reports while this thread runs no events, so the report waits in the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // The report is already in the queue when the monitors go. It is delivered during the wait
    // below and must then be ignored.
    m_manager->RemoveAllMonitors();
    QTest::qWait(300);
    QVERIFY(All().isEmpty());
    // No log line names the file, so the late report did not even start a parse whose result would
    // be dropped.
    QCOMPARE(TLibraryTestFiles::LogLines(QStringLiteral("3_late.zav")), 0);
}

QTEST_GUILESS_MAIN(TestLocalGoods)
#include "TestLocalGoods.moc"
