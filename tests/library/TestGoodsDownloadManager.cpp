#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TSignalBridgeManager.h"
#include "device/TDeviceManager.h"
#include "library/TCloudGoodsManager.h"
#include "library/TGoodsLibraryLinks.h"
#include "library/THttpDownloadManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TUserRecordManager.h"
#include "library/TZavDownloadManager.h"
#include "library/TZavDownloadTask.h"
#include "library/TZavGoodsInfoManager.h"
#include "tests/library/TFakePenLink.h"
#include "tests/library/TGoodsDownloadRig.h"
#include "tests/library/TLibraryTestFiles.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

const std::string kPen = "ZAV3705000001";
constexpr int kWaitMs = 20000;

TZavDownloadManager* Downloads()
{
    return TZavDownloadManager::Instance();
}

// Gives -1 when the manager has no such task, so a poll can start before the task exists. A
// finished task is gone from the manager and also gives -1, which is why the tests wait for
// completion by task count or IsDownloading.
EZavDownloadStatus StateOf(const char* goodsId)
{
    TZavDownloadTask* task = nullptr;
    return Downloads()->GetTask(L(goodsId), &task) ? task->GetStatus() : EZavDownloadStatus(-1);
}

// The web page's notices of one goods; the library's notices of files that tests delete
// belong to other goods.
QList<int> Notices(const QSignalSpy& web, const char* goodsId)
{
    QList<int> statuses;
    for (const QList<QVariant>& notice : web) {
        if (notice.first().toString() == L(goodsId))
            statuses.append(notice.at(1).toInt());
    }
    return statuses;
}

} // namespace

// The goods download manager over the real device manager (a stand-in devicehub whose pen has
// the goods folder "E:\Books") and the stand-in's services.
class TestGoodsDownloadManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void libraryListsTheDownloadWithItsRecord();
    void downloadOntoThePen();
    void refusedGoodsIds_data();
    void refusedGoodsIds();
    void refusedWithoutReadyPen();
    void slotGoesByGoodsIdText();
    void concurrentDownloadZeroRunsOne();
    void freeSlotsGoToTheSmallestIdsOldestFirst();
    void penGoneAndBack();
    void failureAndRemoval();

private:
    QByteArray ListBytes() const;
    QString ListPath() const;
    // Sets the status directly while the link stays connected; this is how the tests take the pen
    // away and bring it back.
    void SetStatus(EDeviceStatus status) { TDeviceManager::Instance()->SetDeviceStatus(status); }
    QStringList UsageStatuses(const QString& goodsId) const;
    // Three goods of 200 KB each; "1" throttled so that it holds the slot.
    void AddThree();

    TGoodsDownloadRig m_rig;
    TFakePenLink m_link;
    // Read once after the pen connects; ListPath builds the list's file name from it.
    QString m_deviceId;
};

void TestGoodsDownloadManager::initTestCase()
{
    // Qt can carry this type in a queued signal only after it is registered.
    qRegisterMetaType<QNetworkReply::NetworkError>();
    // Comes before the managers do any work, because two tests later count log lines.
    TLibraryTestFiles::CaptureLog();
    QVERIFY(m_rig.Start());
    QVERIFY(m_link.Connect(kPen));
    QCOMPARE(TDeviceManager::Instance()->GetDeviceInfo()->storagePath, L("E:\\Books"));
    QVERIFY(TDeviceManager::Instance()->GetDeviceInfo()->IsValid());
    m_deviceId = TDeviceManager::Instance()->GetDeviceInfo()->GetDeviceId();
    TGoodsLibraryLinks::Connect();
}

void TestGoodsDownloadManager::init()
{
    QVERIFY(m_rig.Reset());
    QDir(m_rig.Books()).removeRecursively();
    // The old list must go before the pen becomes ready: that change brings listed tasks back, and
    // the count check at the end of this method would then fail.
    QFile::remove(ListPath());
    // One slot is the starting point; tests that need another number set it themselves before
    // adding tasks.
    TGoodsDownloadRig::SetIni(L("ConcurrentDownload"), 1);
    SetStatus(DeviceReady);
    QCOMPARE(Downloads()->GetTaskCount(), 0);
}

void TestGoodsDownloadManager::cleanup()
{
    // Leaving the ready state drops the tasks. Objects released with deleteLater would otherwise
    // stay until the event loop runs again, so they are deleted here, before the next test.
    SetStatus(DeviceConnected);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The order runs from the download manager down to the HTTP request manager. The pen link stops
// only after the device manager is shut down.
void TestGoodsDownloadManager::cleanupTestCase()
{
    TZavDownloadManager::Shutdown();
    TZavGoodsInfoManager::Shutdown();
    THttpDownloadManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    TCloudGoodsManager::Shutdown();
    TUserRecordManager::Shutdown();
    TDeviceManager::Shutdown();
    m_link.Stop();
    THttpRequestManager::Shutdown();
}

QString TestGoodsDownloadManager::ListPath() const
{
    return TCommonApp::Instance()->GetDBDir() + L("/") + m_deviceId + L(".downloading.list");
}

// A missing list and an empty one both read as empty, so the tests don't depend on whether the
// manager deletes the file or only empties it.
QByteArray TestGoodsDownloadManager::ListBytes() const
{
    QFile file(ListPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList TestGoodsDownloadManager::UsageStatuses(const QString& goodsId) const
{
    QStringList statuses;
    // One address receives several kinds of records, so both the type and the goods id are
    // checked. Repeats are kept in order, which lets a comparison with a one-entry list catch a
    // report sent twice.
    for (const QJsonValue& record : m_rig.Account().Requests(L("/own/data-collection/v1/handle"))) {
        const QJsonObject body = TAccountRig::Body(record.toObject());
        const QJsonObject data = body.value(L("data")).toObject();
        if (body.value(L("type")).toString() == L("qv_tavelo_download")
            && data.value(L("goods_id")).toString() == goodsId)
            statuses << data.value(L("status")).toString();
    }
    return statuses;
}

void TestGoodsDownloadManager::libraryListsTheDownloadWithItsRecord()
{
    QTemporaryDir made;
    // The library has to parse this file after the download, so it is a real goods file and not
    // the generated bytes that the other tests serve.
    const QString source = TLibraryTestFiles::Zav(made.path(), L("source.zav"), 31);
    QFile file(source);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(m_rig.AddGoods(L("321"), L("book.zav"), bytes.size(), {}, L("0000000042")));
    QVERIFY(m_rig.ServeBytes(L("321"), bytes));
    QVERIFY(!TGoodsLibraryLinks::IsDownloading(L("321")));
    QVERIFY(Downloads()->AddTask(L("321"), true));
    QVERIFY(TGoodsLibraryLinks::IsDownloading(L("321")));
    // The count reaches 0 when the task is finished and removed, but the library may take in the
    // file later, so the query below is polled as well.
    QTRY_COMPARE_WITH_TIMEOUT(Downloads()->GetTaskCount(), 0, kWaitMs);
    const QString target = m_rig.Books() + L("/321_book.zav");
    QList<TLocalGoodsInfo> found;
    QTRY_COMPARE_WITH_TIMEOUT(TLibraryManagerNew::Instance()->QueryLocalGoodsInfo(found, TZavCode(0, 42, 1)), 1,
                              kWaitMs);
    QCOMPARE(found.first().path, target);
    // The file can be listed before its goods record is attached, so the name gets a wait of its
    // own.
    QTRY_VERIFY_WITH_TIMEOUT(TLibraryManagerNew::Instance()->QueryLocalGoodsInfo(found, TZavCode(0, 42, 1)) == 1
                                 && found.first().goodsInfo.name == L("Goods 321"),
                             kWaitMs);
    QCOMPARE(found.first().goodsInfo.zavCode, L("0000000042"));
    QCOMPARE(TCommonApp::Instance()->GetDefaultPlayFilePath(found.first().prefixCode), target);
}

void TestGoodsDownloadManager::downloadOntoThePen()
{
    QVERIFY(m_rig.AddGoods(L("123"), L("book.zav"), 300000, {}, L("000000004200001")));
    // The throttle keeps the transfer running long enough for the checks below to see the
    // downloading state and a speed above 0.
    QVERIFY(m_rig.Serve(L("123"), 300000, 9, {{L("throttle"), 200000}}));
    // Both spies must exist before the task is added, or the first notice could be missed.
    QSignalSpy web(TSignalBridgeManager::Instance(), &TSignalBridgeManager::SendDownloadStatusToJs);
    QSignalSpy progress(Downloads(), &TZavDownloadManager::SigDownloadProgressChanged);
    QVERIFY(Downloads()->AddTask(L("123"), true));
    QVERIFY(!Downloads()->AddTask(L("123"), true));
    // The id is on disk as soon as AddTask returns, before the transfer starts, and the refused
    // second call has added no line.
    QCOMPARE(ListBytes(), QByteArray("123\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(StateOf("123"), ZavDownloadDownloading, kWaitMs);
    QVERIFY(Downloads()->IsCodeDownloading(L("000000004200001")));
    // The two codes differ only in the last digit, so a match on the leading digits would fail
    // here.
    QVERIFY(!Downloads()->IsCodeDownloading(L("000000004200002")));
    QCOMPARE(ListBytes(), QByteArray("123\r\n"));
    TZavDownloadTask* task = nullptr;
    QVERIFY(Downloads()->GetTask(L("123"), &task));
    // The path is copied out now because the task leaves the manager when the download ends.
    const QString target = task->GetFilePath();
    QCOMPARE(target, m_rig.Books() + L("/123_book.zav"));
    QTRY_VERIFY_WITH_TIMEOUT(task->GetSpeed() > 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Downloads()->GetTaskCount(), 0, kWaitMs);
    QCOMPARE(TGoodsDownloadRig::Sha256(target), TGoodsDownloadRig::Sha256Of(TFakeServices::FileContent(300000, 9)));
    QVERIFY(Downloads()->IsDownloadedFile(target));
    QVERIFY(!Downloads()->IsDownloadedFile(target + L(".down")));
    QCOMPARE(ListBytes(), QByteArray());
    QCOMPARE(Notices(web, "123"), (QList<int>{1, 2}));
    // Starting at -1 lets a first step of 0 bytes pass; after that the byte count may stay equal
    // but not fall.
    qlonglong last = -1;
    for (const QList<QVariant>& step : qAsConst(progress)) {
        QVERIFY(step.at(1).toLongLong() >= last);
        last = step.at(1).toLongLong();
    }
    // mid(1) drops the first argument and leaves the two byte counts, both 300000 at the end.
    QCOMPARE(progress.last().mid(1), (QList<QVariant>{qlonglong(300000), qlonglong(300000)}));
    QTRY_COMPARE_WITH_TIMEOUT(UsageStatuses(L("123")), QStringList{L("success")}, kWaitMs);
}

void TestGoodsDownloadManager::refusedGoodsIds_data()
{
    QTest::addColumn<QString>("goodsId");
    QTest::newRow("empty") << QString();
    QTest::newRow("12a") << L("12a");
    QTest::newRow("21 digits") << L("123456789012345678901");
    QTest::newRow("CR LF") << L("1\r\n2");
    // The id starts the file name on the pen, so a path in it would lead out of the goods folder.
    QTest::newRow("../1") << L("../1");
}

void TestGoodsDownloadManager::refusedGoodsIds()
{
    QFETCH(QString, goodsId);
    QVERIFY(!Downloads()->AddTask(goodsId, true));
    QCOMPARE(Downloads()->GetTaskCount(), 0);
    // A request would go out from the event loop, so the loop gets time to run before the test
    // asserts that none was sent.
    QTest::qWait(100);
    QCOMPARE(m_rig.Account().Requests(L("/own/pgsm/v1/goods/client/get")).size(), 0);
    QCOMPARE(ListBytes(), QByteArray());
}

void TestGoodsDownloadManager::refusedWithoutReadyPen()
{
    // The goods exist, so the pen's status is the only reason left for the refusal.
    QVERIFY(m_rig.AddGoods(L("5"), L("book.zav"), 1000));
    SetStatus(DeviceConnected);
    QVERIFY(!Downloads()->AddTask(L("5"), true));
    QCOMPARE(ListBytes(), QByteArray());
    QCOMPARE(TLibraryTestFiles::LogLines(L("device not connected")) > 0, true);
}

void TestGoodsDownloadManager::AddThree()
{
    QVERIFY(m_rig.AddGoods(L("1"), L("one.zav"), 200000));
    QVERIFY(m_rig.Serve(L("1"), 200000, 1, {{L("throttle"), 50000}}));
    // These ids sort differently as text and as numbers: "1000" comes before "200" as text, but
    // 200 is the smaller number.
    for (const char* id : {"200", "1000"}) {
        QVERIFY(m_rig.AddGoods(L(id), L("book.zav"), 200000));
        QVERIFY(m_rig.Serve(L(id), 200000, 2));
    }
}

void TestGoodsDownloadManager::slotGoesByGoodsIdText()
{
    AddThree();
    QVERIFY(Downloads()->AddTask(L("1"), true));
    // Task 1 must hold the only slot before the others are added, or one of them could take it.
    QTRY_COMPARE_WITH_TIMEOUT(StateOf("1"), ZavDownloadDownloading, kWaitMs);
    QVERIFY(Downloads()->AddTask(L("1000"), true)); // the older of the two
    QVERIFY(Downloads()->AddTask(L("200"), true));
    // Ready here means that the task could run but has no slot.
    QTRY_COMPARE_WITH_TIMEOUT(StateOf("200"), ZavDownloadReady, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(StateOf("1000"), ZavDownloadReady, kWaitMs);
    // The slot is given once the paused transfer has stopped, to 1000 ("1000" < "200").
    Downloads()->PauseTask(L("1"));
    // The pausing state can be over before this line, so the check is conditional. While it lasts,
    // task 1 still holds its slot and 1000 has to wait.
    if (StateOf("1") == ZavDownloadPausing)
        QCOMPARE(StateOf("1000"), ZavDownloadReady);
    QTRY_COMPARE_WITH_TIMEOUT(StateOf("1"), ZavDownloadPaused, kWaitMs);
    // There is no wait here: by the time task 1 shows as paused, its slot has already passed to
    // 1000.
    QCOMPARE(StateOf("1000"), ZavDownloadDownloading);
    QCOMPARE(StateOf("200"), ZavDownloadReady);
    // A ready task is the scheduler's: starting it sends nothing to the page.
    QSignalSpy web(TSignalBridgeManager::Instance(), &TSignalBridgeManager::SendDownloadStatusToJs);
    Downloads()->StartTask(L("200"));
    QCOMPARE(web.size(), 0);
    // Task 1 stays paused, so 200 is the one left to run after 1000.
    QTRY_COMPARE_WITH_TIMEOUT(StateOf("200"), ZavDownloadDownloading, kWaitMs);
}

void TestGoodsDownloadManager::concurrentDownloadZeroRunsOne()
{
    // Taken literally, 0 would let nothing run. Task 1 downloading while 200 stays ready shows
    // that exactly one slot is in use.
    TGoodsDownloadRig::SetIni(L("ConcurrentDownload"), 0);
    AddThree();
    QVERIFY(Downloads()->AddTask(L("1"), true));
    QTRY_COMPARE_WITH_TIMEOUT(StateOf("1"), ZavDownloadDownloading, kWaitMs);
    QVERIFY(Downloads()->AddTask(L("200"), true));
    QTRY_COMPARE_WITH_TIMEOUT(StateOf("200"), ZavDownloadReady, kWaitMs);
    QCOMPARE(StateOf("1"), ZavDownloadDownloading);
    QVERIFY(TLibraryTestFiles::LogLines(L("ConcurrentDownload 0 taken as 1")) > 0);
}

void TestGoodsDownloadManager::freeSlotsGoToTheSmallestIdsOldestFirst()
{
    TGoodsDownloadRig::SetIni(L("ConcurrentDownload"), 2);
    // These two throttled transfers fill both slots, so the three tasks added below can only
    // become ready.
    for (const char* id : {"1", "2"}) {
        QVERIFY(m_rig.AddGoods(L(id), L("one.zav"), 200000));
        QVERIFY(m_rig.Serve(L(id), 200000, 1, {{L("throttle"), 40000}}));
        QVERIFY(Downloads()->AddTask(L(id), true));
        QTRY_COMPARE_WITH_TIMEOUT(StateOf(id), ZavDownloadDownloading, kWaitMs);
    }
    // Made in this order: 7 first, so it is the oldest; 30 and 5 sort before 7 as text.
    for (const char* id : {"7", "5", "30"}) {
        QVERIFY(m_rig.AddGoods(L(id), L("book.zav"), 2000));
        QVERIFY(m_rig.Serve(L(id), 2000, 2));
        QVERIFY(Downloads()->AddTask(L(id), true));
        QTRY_COMPARE_WITH_TIMEOUT(StateOf(id), ZavDownloadReady, kWaitMs);
        QTest::qWait(5); // distinct creation times
    }
    // Created after all the waits, so it records only the changes that Schedule makes before it
    // returns.
    QSignalSpy states(Downloads(), &TZavDownloadManager::SigDownloadStatusChanged);
    // Two of the four slots are free. As text the order is "30", "5", "7", so 30 and 5 are chosen.
    // They start by age, and 5 was made before 30, which gives 5, 30. Task 7 stays ready although
    // it is the oldest.
    TGoodsDownloadRig::SetIni(L("ConcurrentDownload"), 4);
    Downloads()->Schedule();
    QStringList started;
    for (const QList<QVariant>& step : qAsConst(states)) {
        if (step.at(1).value<EZavDownloadStatus>() == ZavDownloadDownloading)
            started << step.at(0).toString();
    }
    QCOMPARE(started, (QStringList{L("5"), L("30")}));
    QCOMPARE(StateOf("7"), ZavDownloadReady);
}

void TestGoodsDownloadManager::penGoneAndBack()
{
    QVERIFY(m_rig.AddGoods(L("1"), L("one.zav"), 400000));
    QVERIFY(m_rig.Serve(L("1"), 400000, 1, {{L("throttle"), 100000}}));
    QVERIFY(m_rig.AddGoods(L("2"), L("two.zav"), 1000, {{L("refuse"), L("X")}}));
    // Added before task 1 so that the list reads 2, 1, which shows that it keeps the order of
    // adding and not of ids.
    QVERIFY(Downloads()->AddTask(L("2"), true));
    QVERIFY(Downloads()->AddTask(L("1"), true));
    QTRY_COMPARE_WITH_TIMEOUT(StateOf("2"), ZavDownloadFailed, kWaitMs);
    // Some bytes must be on the pen before it goes away, or there would be nothing to resume.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_rig.Books() + L("/1_one.zav.down")).size() > 0, kWaitMs);
    QSignalSpy count(Downloads(), &TZavDownloadManager::SigDownloadCountChanged);
    SetStatus(DeviceConnected);
    // The tasks leave memory but their lines stay on disk, including the failed one; the list is
    // what brings them back.
    QCOMPARE(Downloads()->GetTaskCount(), 0);
    QCOMPARE(count.last().first().toInt(), 0);
    QCOMPARE(ListBytes(), QByteArray("2\r\n1\r\n"));
    // The transfer objects are deleted before the partial file is measured, so its size can no
    // longer change.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(THttpDownloadManager::Instance()->GetTaskIds().size(), 0);
    const qint64 partial = QFileInfo(m_rig.Books() + L("/1_one.zav.down")).size();
    QVERIFY(partial > 0 && partial < 400000);

    // Back: the tasks return and wait in state 2; a repeated ready status keeps every line.
    QVERIFY(m_rig.Serve(L("1"), 400000, 1));
    SetStatus(DeviceReady);
    QCOMPARE(Downloads()->GetTaskCount(), 2);
    // A task that comes back doesn't start by itself; it waits for StartTask.
    QTRY_COMPARE_WITH_TIMEOUT(StateOf("1"), ZavDownloadGoodsInfoReady, kWaitMs);
    SetStatus(DeviceReady);
    QCOMPARE(ListBytes(), QByteArray("2\r\n1\r\n"));
    Downloads()->StartTask(L("1"));
    // The task count can't show the end here, because task 2 stays in the manager.
    QTRY_COMPARE_WITH_TIMEOUT(Downloads()->IsDownloading(L("1")), false, kWaitMs);
    QCOMPARE(TGoodsDownloadRig::Sha256(m_rig.Books() + L("/1_one.zav")),
             TGoodsDownloadRig::Sha256Of(TFakeServices::FileContent(400000, 1)));
    const QJsonArray gets = m_rig.FileGets(L("1"));
    bool resumed = false;
    // The first request came before the break, so all of them are searched. One single request
    // must have both a range that starts at the partial size and If-Range, which asks for the rest
    // only if the file is unchanged.
    for (const QJsonValue& get : gets) {
        const QJsonObject headers = get.toObject().value(L("headers")).toObject();
        resumed = resumed
                  || (headers.value(L("range")).toString().startsWith(QStringLiteral("bytes=%1-").arg(partial))
                      && headers.contains(L("if-range")));
    }
    QVERIFY(resumed);
    // Finishing task 1 removes its own line and leaves that of task 2.
    QCOMPARE(ListBytes(), QByteArray("2\r\n"));
}

void TestGoodsDownloadManager::failureAndRemoval()
{
    QVERIFY(m_rig.AddGoods(L("4"), L("four.zav"), 1000, {{L("refuse"), L("X")}}));
    QSignalSpy web(TSignalBridgeManager::Instance(), &TSignalBridgeManager::SendDownloadStatusToJs);
    QVERIFY(Downloads()->AddTask(L("4"), true));
    QTRY_COMPARE_WITH_TIMEOUT(StateOf("4"), ZavDownloadFailed, kWaitMs);
    QCOMPARE(Downloads()->GetErrorString(L("4")), L("System busy[X]"));
    QVERIFY(!Downloads()->AddTask(L("4"), true)); // a failed task is still a task
    // The page heard of the start but gets no notice of the failure; that shows in the state, the
    // error text and the usage record.
    QCOMPARE(Notices(web, "4"), QList<int>{1});
    QTRY_COMPARE_WITH_TIMEOUT(UsageStatuses(L("4")), QStringList{L("failed")}, kWaitMs);
    Downloads()->RemoveTask(L("4"));
    QCOMPARE(Downloads()->IsDownloading(L("4")), false);
    // Removal sends the page status 0, and both this notice and the list change are done when
    // RemoveTask returns.
    QCOMPARE(Notices(web, "4"), (QList<int>{1, 0}));
    QCOMPARE(ListBytes(), QByteArray());
}

QTEST_GUILESS_MAIN(TestGoodsDownloadManager)
#include "TestGoodsDownloadManager.moc"
