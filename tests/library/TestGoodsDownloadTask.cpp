/*
 * Runs a goods download task against a fake file service and checks the files left on the drive,
 * the requests sent and the statuses emitted. A typical test registers the goods, serves content
 * generated from a size and a seed, makes a task and starts it; status signals then call Continue
 * until the task succeeds or fails. Placed files are compared by hash with the same generated
 * content, so no fixture files are needed. The rig, the drive folder and the owner of the tasks
 * are shared, and init and cleanup put them back around each test. Waiting is done by running the
 * event loop, because the replies arrive through it.
 */
#include "app/THttpRequestManager.h"
#include "library/TDownloadSideFile.h"
#include "library/THttpDownloadInfoFetcher.h"
#include "library/THttpDownloadManager.h"
#include "library/THttpDownloadTask.h"
#include "library/TZavDownloadTask.h"
#include "library/TZavGoodsInfoManager.h"
#include "tests/library/TGoodsDownloadRig.h"

#include <QDirIterator>
#include <QtTest>
#include <memory>

namespace {

// The ETag the fake service gives for generated content, with the quotes as part of the value:
// seed 5 and size 1000 give "5-1000". A different seed therefore stands for different content of
// the same length.
QString ETagOf(int seed, qint64 size)
{
    return QStringLiteral("\"%1-%2\"").arg(seed).arg(size);
}

// Replaces any file already at the path. The result is false if the open fails or fewer bytes are
// taken than given; the folder must exist, since QFile does not create it. The file is closed when
// the function returns.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// One goods download task against the stand-in's file service, driven as the manager drives it.
class TestGoodsDownloadTask : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void fullRunPutsTheServedFileInPlace();
    void resume_data();
    void resume();
    void recordSizeOtherThanServedFailsAtTheProbe();
    void failedMovePlacesNothingAndKeepsThePartialFile();
    void remoteChangedDeletesBothFiles();
    void names_data();
    void names();
    void pauseAndRemoveByState();
    void deletedMidTransferLeavesNoRangedTask();
    void taskInfoJson();

private:
    // A task for the goods whose pipeline continues at 2, 4 and 6 as the manager's does.
    TZavDownloadTask* MakeTask(const QString& goodsId, bool driven = true);
    bool RunToEnd(TZavDownloadTask* task);
    bool WaitForState(TZavDownloadTask* task, EZavDownloadStatus state);
    QStringList FilesOnDrive() const;
    // What the task's probe learns of the served file.
    THttpDownloadInfo Probe(const QString& goodsId);

    TGoodsDownloadRig m_rig;
    // Parent of the tasks from MakeTask, so resetting it deletes those still alive. A task deleted
    // earlier by a test leaves its parent's child list, as QObject does, and is not deleted twice.
    std::unique_ptr<QObject> m_owner;
};

void TestGoodsDownloadTask::initTestCase()
{
    qRegisterMetaType<QNetworkReply::NetworkError>();
    QVERIFY(m_rig.Start());
}

void TestGoodsDownloadTask::init()
{
    QVERIFY(m_rig.Reset());
    // This removes the drive folder itself with its contents, so the next step has to create both
    // the drive and Books again. Without it, a partial or side file of the previous test could
    // change where a transfer starts.
    QDir(m_rig.Drive()).removeRecursively();
    QVERIFY(QDir().mkpath(m_rig.Books()));
    m_owner = std::make_unique<QObject>();
}

void TestGoodsDownloadTask::cleanup()
{
    // Deletes the tasks here rather than with the test object, so a transfer left running by a
    // failed test stops before the next test and while the managers still exist.
    m_owner.reset();
    THttpDownloadTask::SetFreeSpaceProbe(nullptr);
}

void TestGoodsDownloadTask::cleanupTestCase()
{
    // cleanup has already run for the last test, so no task of this file is alive when the
    // managers go.
    THttpDownloadManager::Shutdown();
    TZavGoodsInfoManager::Shutdown();
    THttpRequestManager::Shutdown();
}

// Does not start the task: the caller makes the first Continue call, directly or through RunToEnd.
// With driven false nothing reacts to the status, and the test makes each step by hand.
TZavDownloadTask* TestGoodsDownloadTask::MakeTask(const QString& goodsId, bool driven)
{
    TZavDownloadTaskInfo info;
    info.goodsId = goodsId;
    info.deviceId = L("0a1b2c3d00000000000000000000000000000001");
    info.deviceType = 1;
    info.deviceMediaFormat = L("mp3");
    info.deviceDownloadPath = m_rig.Books();
    info.downloadPath = m_rig.Drive();
    auto* task = new TZavDownloadTask(info, m_owner.get());
    if (driven) {
        // The task is also the context object, so the connection ends with it and the captured
        // pointer cannot be used after deletion. Continue runs from within the status signal, so a
        // driven task leaves these three states without going back to the caller.
        connect(task, &TZavDownloadTask::SigStatusChanged, task, [task](EZavDownloadStatus status) {
            if (status == ZavDownloadGoodsInfoReady || status == ZavDownloadRequested || status == ZavDownloadReady)
                task->Continue();
        });
    }
    return task;
}

// Polls every 10 ms for up to 20 seconds while the event loop runs. It is true at once if the task
// is already in the state, but a state that is entered and left between two polls is missed. Use
// it for states where the task stays, such as Ready in a task that is not driven.
bool TestGoodsDownloadTask::WaitForState(TZavDownloadTask* task, EZavDownloadStatus state)
{
    QElapsedTimer timer;
    timer.start();
    while (task->GetStatus() != state && timer.elapsed() < 20000)
        QTest::qWait(10);
    return task->GetStatus() == state;
}

// Needs a driven task, or it would stop at the first state that waits for Continue. True means
// success; false means either failure or 30 seconds gone by, which is why the failure tests also
// check the error code.
bool TestGoodsDownloadTask::RunToEnd(TZavDownloadTask* task)
{
    task->Continue();
    QElapsedTimer timer;
    timer.start();
    // Paused and removed do not count as ends here, so a task in either state would use up the
    // whole timeout.
    while (task->GetStatus() != ZavDownloadSucceeded && task->GetStatus() != ZavDownloadFailed
           && timer.elapsed() < 30000)
        QTest::qWait(20);
    return task->GetStatus() == ZavDownloadSucceeded;
}

QStringList TestGoodsDownloadTask::FilesOnDrive() const
{
    QStringList files;
    // Hidden files are included so that no leftover escapes the comparisons. Folders are not
    // listed, so an empty Books folder gives an empty list.
    QDirIterator it(m_rig.Drive(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(m_rig.Drive()).relativeFilePath(it.next()));
    // Directory order differs between file systems; sorting gives the comparisons a fixed order.
    files.sort();
    return files;
}

THttpDownloadInfo TestGoodsDownloadTask::Probe(const QString& goodsId)
{
    THttpDownloadInfoFetcher probe;
    // The spy has to exist before Fetch, or an early answer would go unrecorded. The download
    // information is the second argument of the signal; after 8 seconds without a signal a default
    // record is returned, whose ETag the resume test would reject.
    QSignalSpy done(&probe, &THttpDownloadInfoFetcher::GetHttpDownloadInfoDone);
    probe.Fetch(m_rig.Fake().BaseUrl(L("files")) + L("/") + TGoodsDownloadRig::FileName(goodsId));
    return done.wait(8000) ? done.first().at(1).value<THttpDownloadInfo>() : THttpDownloadInfo();
}

void TestGoodsDownloadTask::fullRunPutsTheServedFileInPlace()
{
    QVERIFY(m_rig.AddGoods(L("7"), L("book.zav"), 300000));
    QVERIFY(m_rig.Serve(L("7"), 300000, 3));
    TZavDownloadTask* task = MakeTask(L("7"));
    // Bytes done and total are stored one after the other, so the last two entries are the last
    // signal: 300000 of 300000.
    QList<qlonglong> progress;
    connect(task, &TZavDownloadTask::SigProgressChanged, this,
            [&progress](qlonglong done, qlonglong total) { progress << done << total; });
    QVERIFY2(RunToEnd(task), qPrintable(task->GetErrorString()));
    QCOMPARE(task->GetFilePath(), m_rig.Books() + L("/7_book.zav"));
    QCOMPARE(TGoodsDownloadRig::Sha256(task->GetFilePath()),
             TGoodsDownloadRig::Sha256Of(TFakeServices::FileContent(300000, 3)));
    // The whole drive is compared, which also proves that the partial file and the side file are
    // gone after success.
    QCOMPARE(FilesOnDrive(), QStringList{L("Books/7_book.zav")});
    QVERIFY(progress.size() >= 2);
    QCOMPARE(progress.mid(progress.size() - 2), (QList<qlonglong>{300000, 300000}));
}

// A partial file is continued when its side file agrees with the served ETag and length and bytes
// remain to be fetched. The rows break one condition at a time and then expect the first range to
// start at 0.
void TestGoodsDownloadTask::resume_data()
{
    QTest::addColumn<int>("partialSize");
    QTest::addColumn<bool>("partialIsPrefix");
    QTest::addColumn<QString>("sideETag"); // empty: no side file
    QTest::addColumn<qint64>("sideLength");
    QTest::addColumn<qint64>("offset");
    const QString eTag = ETagOf(5, 1000);
    QTest::newRow("400 bytes with its side file resume") << 400 << true << eTag << qint64(1000) << qint64(400);
    QTest::newRow("no side file starts at 0") << 400 << false << QString() << qint64(1000) << qint64(0);
    QTest::newRow("another ETag starts at 0") << 400 << false << ETagOf(6, 1000) << qint64(1000) << qint64(0);
    QTest::newRow("another length starts at 0") << 400 << false << eTag << qint64(1001) << qint64(0);
    // The partial file already has the full length and its side file matches, yet it is not
    // accepted as finished: the transfer starts over at 0.
    QTest::newRow("1000 bytes start at 0") << 1000 << false << eTag << qint64(1000) << qint64(0);
}

void TestGoodsDownloadTask::resume()
{
    QFETCH(int, partialSize);
    QFETCH(bool, partialIsPrefix);
    QFETCH(QString, sideETag);
    QFETCH(qint64, sideLength);
    QFETCH(qint64, offset);
    const QByteArray served = TFakeServices::FileContent(1000, 5);
    QVERIFY(m_rig.AddGoods(L("7"), L("book.zav"), 1000));
    QVERIFY(m_rig.Serve(L("7"), 1000, 5));
    const QString target = m_rig.Books() + L("/7_book.zav");
    // Rows that must start over get a partial file of 'x' bytes. If those bytes were kept by
    // mistake, the hash of the finished file would differ; in the resuming row the first 400 bytes
    // are the real ones.
    QVERIFY(WriteFile(target + L(".down"), partialIsPrefix ? served.left(partialSize) : QByteArray(partialSize, 'x')));
    if (!sideETag.isEmpty()) {
        // The side record starts as a real probe result, so its other fields match what the task
        // will learn. Only length and ETag are then set from the row, which leaves them as the
        // sole possible reason to refuse a resume.
        THttpDownloadInfo side = Probe(L("7"));
        QCOMPARE(side.eTag, ETagOf(5, 1000));
        side.contentLength = sideLength;
        side.eTag = sideETag;
        QVERIFY(TDownloadSideFile::Write(TDownloadSideFile::PathFor(target), side));
    }
    TZavDownloadTask* task = MakeTask(L("7"));
    QList<qlonglong> done;
    connect(task, &TZavDownloadTask::SigProgressChanged, this, [&done](qlonglong bytes, qlonglong) { done << bytes; });
    QVERIFY2(RunToEnd(task), qPrintable(task->GetErrorString()));
    QCOMPARE(TGoodsDownloadRig::Sha256(target), TGoodsDownloadRig::Sha256Of(served));
    // Looks at the first GET for the file, which must already be a transfer range: "bytes=400-"
    // and some end for the resuming row, "bytes=0-" for the others.
    const QJsonObject headers = m_rig.FileGets(L("7")).first().toObject().value(L("headers")).toObject();
    QVERIFY2(headers.value(L("range")).toString().startsWith(QStringLiteral("bytes=%1-").arg(offset)),
             qPrintable(headers.value(L("range")).toString()));
    // If-Range makes a server send the whole content instead of a range when the ETag no longer
    // matches. It must carry the served ETag even in the row whose side file held another one.
    QCOMPARE(headers.value(L("if-range")).toString(), ETagOf(5, 1000));
    // The first progress value counts the bytes kept from the partial file, so a resumed download
    // begins at 400 rather than jumping back to 0.
    QCOMPARE(done.first(), offset);
    QVERIFY(std::is_sorted(done.begin(), done.end()));
    QCOMPARE(done.last(), qlonglong(1000));
    QCOMPARE(FilesOnDrive(), QStringList{L("Books/7_book.zav")});
}

void TestGoodsDownloadTask::recordSizeOtherThanServedFailsAtTheProbe()
{
    QVERIFY(m_rig.AddGoods(L("7"), L("book.zav"), 999));
    QVERIFY(m_rig.Serve(L("7"), 1000, 5));
    TZavDownloadTask* task = MakeTask(L("7"));
    QVERIFY(!RunToEnd(task));
    // RunToEnd is also false on a timeout, so the code and the text are what tie the failure to
    // the size: the record says 999 bytes, the service 1000.
    QCOMPARE(task->GetErrorCode(), 5);
    QCOMPARE(task->GetErrorString(), L("System busy[205]"));
    QVERIFY(m_rig.FileGets(L("7")).size() <= 1); // at most the one-byte probe
    QCOMPARE(FilesOnDrive(), QStringList());
}

void TestGoodsDownloadTask::failedMovePlacesNothingAndKeepsThePartialFile()
{
    QVERIFY(m_rig.AddGoods(L("7"), L("book.zav"), 1000));
    QVERIFY(m_rig.Serve(L("7"), 1000, 5));
    const QString target = m_rig.Books() + L("/7_book.zav");
    // A folder holding another folder takes the place of the target, so the finished file cannot
    // be moved there. The transfer itself is not disturbed, because it writes to the name ending
    // in .down.
    QVERIFY(QDir().mkpath(target + L("/inside")));
    TZavDownloadTask* task = MakeTask(L("7"));
    QVERIFY(!RunToEnd(task));
    QCOMPARE(task->GetStatus(), ZavDownloadFailed);
    QCOMPARE(task->GetErrorCode(), 6);
    QCOMPARE(task->GetErrorString(), L("System busy[206]"));
    // All 1000 bytes are still there under the partial name, so the failed move has not cost the
    // downloaded content.
    QCOMPARE(TGoodsDownloadRig::Sha256(target + L(".down")),
             TGoodsDownloadRig::Sha256Of(TFakeServices::FileContent(1000, 5)));
    QVERIFY(QFileInfo(target).isDir());
}

void TestGoodsDownloadTask::remoteChangedDeletesBothFiles()
{
    // The HEAD and the first range see the first version, the next range another.
    QVERIFY(m_rig.AddGoods(L("7"), L("book.zav"), 200000));
    QVERIFY(m_rig.Serve(L("7"), 200000, 5, {{L("replaceAfter"), 2}}));
    TZavDownloadTask* task = MakeTask(L("7"));
    QVERIFY(!RunToEnd(task));
    QCOMPARE(task->GetErrorCode(), 6);
    QCOMPARE(task->GetErrorString(), L("System busy[309]"));
    // Bytes of two different contents must not end up in one file, so after this failure nothing
    // is left that a later task could resume from.
    QCOMPARE(FilesOnDrive(), QStringList());
}

// The expected name is the goods id, an underscore and the file name without slashes, backslashes
// and colons; dots stay. "../../x.zav" loses its two slashes and becomes "7_....x.zav", which can
// no longer lead out of the folder. The suffix is put in lower case, and a name without a goods
// suffix is refused.
void TestGoodsDownloadTask::names_data()
{
    QTest::addColumn<QString>("zavFileName");
    QTest::addColumn<QString>("contentDisposition");
    QTest::addColumn<QString>("placed"); // empty: the request step fails
    QTest::newRow("../../x.zav") << L("../../x.zav") << QString() << L("7_....x.zav");
    QTest::newRow("..\\..\\x.zav") << L("..\\..\\x.zav") << QString() << L("7_....x.zav");
    QTest::newRow("/etc/x.zav") << L("/etc/x.zav") << QString() << L("7_etcx.zav");
    QTest::newRow("a/b.zozu") << L("a/b.zozu") << QString() << L("7_ab.zozu");
    QTest::newRow("C:\\x.zav") << L("C:\\x.zav") << QString() << L("7_Cx.zav");
    QTest::newRow("x.ZAV") << L("x.ZAV") << QString() << L("7_x.zav");
    // 296 letters and the suffix make 300 characters. The expected name is a wildcard because the
    // place where the name is cut is not fixed here; the length check at the end of the test sets
    // the limit.
    QTest::newRow("300 characters") << QString(296, QLatin1Char('a')) + L(".zav") << QString() << L("7_a*.zav");
    QTest::newRow("no goods suffix") << L("x.exe") << QString() << QString();
    QTest::newRow("Content-Disposition is not a name")
        << L("book.zav") << L("attachment; filename=\"../../evil.zav\"") << L("7_book.zav");
}

void TestGoodsDownloadTask::names()
{
    QFETCH(QString, zavFileName);
    QFETCH(QString, contentDisposition);
    QFETCH(QString, placed);
    QVERIFY(m_rig.AddGoods(L("7"), zavFileName, 1000));
    QJsonObject modes;
    // The header is configured just for the row that has one; the other rows are served without
    // that mode.
    if (!contentDisposition.isEmpty())
        modes.insert(L("contentDisposition"), contentDisposition);
    QVERIFY(m_rig.Serve(L("7"), 1000, 5, modes));
    TZavDownloadTask* task = MakeTask(L("7"));
    const bool ok = RunToEnd(task);
    const QStringList files = FilesOnDrive();
    if (placed.isEmpty()) {
        QVERIFY(!ok);
        QCOMPARE(task->GetErrorCode(), 3);
        QCOMPARE(files, QStringList());
        return;
    }
    QVERIFY2(ok, qPrintable(task->GetErrorString()));
    QCOMPARE(files.size(), 1);
    // The wildcard becomes an anchored expression in which dots are literal and the star does not
    // match a slash, so the file must lie directly in Books.
    QVERIFY2(QRegularExpression(QRegularExpression::wildcardToRegularExpression(L("Books/") + placed))
                 .match(files.first())
                 .hasMatch(),
             qPrintable(files.first()));
    // Dropping 6 characters removes "Books/" and leaves the bare file name.
    QCOMPARE(task->GetFilePath(), m_rig.Books() + L("/") + files.first().mid(6));
    // The second length already includes the 6 characters of "Books/", so a sum of at most 210
    // means a full path of at most 205 characters.
    QVERIFY(m_rig.Books().size() + files.first().size() <= 210);
}

// Steps an undriven task by hand to show which calls count in which state. Pause and Remove are
// ignored while a step is in flight and work once the task rests at Ready.
void TestGoodsDownloadTask::pauseAndRemoveByState()
{
    QVERIFY(m_rig.AddGoods(L("7"), L("book.zav"), 1000));
    QVERIFY(m_rig.Serve(L("7"), 1000, 5));
    TZavDownloadTask* task = MakeTask(L("7"), false);
    QSignalSpy states(task, &TZavDownloadTask::SigStatusChanged);
    task->Continue();
    // The status changes inside Continue itself, before any reply can arrive, so it can be checked
    // without waiting.
    QCOMPARE(task->GetStatus(), ZavDownloadGettingGoodsInfo);
    task->Continue(); // a step in flight: nothing
    task->Remove();
    task->Pause();
    QCOMPARE(task->GetStatus(), ZavDownloadGettingGoodsInfo);
    QVERIFY(WaitForState(task, ZavDownloadGoodsInfoReady));
    task->Continue();
    QVERIFY(WaitForState(task, ZavDownloadRequested));
    task->Continue();
    task->Pause(); // state 5: nothing
    QCOMPARE(task->GetStatus(), ZavDownloadGettingInfo);
    QVERIFY(WaitForState(task, ZavDownloadReady));
    // Counted before the pause, to show that pausing a ready task sends no request for the file.
    const int gets = m_rig.FileGets(L("7")).size();
    task->Pause();
    QCOMPARE(task->GetStatus(), ZavDownloadPaused);
    QCOMPARE(m_rig.FileGets(L("7")).size(), gets);
    // A resume probes again before it transfers.
    task->Continue();
    QCOMPARE(task->GetStatus(), ZavDownloadGettingInfo);
    QVERIFY(WaitForState(task, ZavDownloadReady));
    task->Remove();
    QCOMPARE(task->GetStatus(), ZavDownloadRemoved);
    QList<int> seen;
    for (const QList<QVariant>& emitted : qAsConst(states))
        seen << emitted.first().toInt();
    // 1 to 6 are the first pass, 9 the pause, 5 and 6 the new probe after resuming, and 11 the
    // removal. The ignored calls must not emit anything, so one extra entry would fail the
    // comparison.
    QCOMPARE(seen, (QList<int>{1, 2, 3, 4, 5, 6, 9, 5, 6, 11}));
}

void TestGoodsDownloadTask::deletedMidTransferLeavesNoRangedTask()
{
    QVERIFY(m_rig.AddGoods(L("7"), L("book.zav"), 400000));
    // Throttled so that the transfer is still running when the task is deleted.
    QVERIFY(m_rig.Serve(L("7"), 400000, 5, {{L("throttle"), 40000}}));
    TZavDownloadTask* task = MakeTask(L("7"));
    task->Continue();
    QVERIFY(WaitForState(task, ZavDownloadDownloading));
    // A speed above 0 shows that bytes are arriving, which the status alone would not prove.
    QTRY_VERIFY_WITH_TIMEOUT(task->GetSpeed() > 0, 10000);
    QCOMPARE(THttpDownloadManager::Instance()->GetTaskIds().size(), 1);
    delete task;
    // Checked without returning to the event loop: the destructor must have removed the ranged
    // task by the time delete returns, not through a later event.
    QCOMPARE(THttpDownloadManager::Instance()->GetTaskIds().size(), 0);
    // A new task of the same file gets a ranged task of its own and finishes.
    QVERIFY(m_rig.Serve(L("7"), 400000, 5));
    TZavDownloadTask* again = MakeTask(L("7"));
    QVERIFY2(RunToEnd(again), qPrintable(again->GetErrorString()));
    QCOMPARE(TGoodsDownloadRig::Sha256(again->GetFilePath()),
             TGoodsDownloadRig::Sha256Of(TFakeServices::FileContent(400000, 5)));
}

void TestGoodsDownloadTask::taskInfoJson()
{
    TZavDownloadTaskInfo info;
    info.goodsId = L("7");
    info.deviceId = L("d");
    info.deviceType = 4;
    info.deviceMediaFormat = L("ogg");
    info.deviceDownloadPath = L("/p");
    info.downloadPath = L("/d");
    TZavDownloadTaskInfo read;
    QVERIFY(read.FromJson(info.ToJson()));
    QCOMPARE(read.ToJson(), info.ToJson());
    QByteArray seven = info.ToJson();
    // The text to replace has no space after the colon, so it relies on compact JSON. If nothing
    // were replaced, the input would stay valid and the next check would fail.
    seven.replace("\"deviceType\":4", "\"deviceType\":7");
    QVERIFY(!read.FromJson(seven));
    // The first read had put 4 here, so 0 shows that a refused read resets the record instead of
    // keeping old values.
    QCOMPARE(read.deviceType, 0);
    QVERIFY(!read.FromJson("[]"));
    info.userId.clear();
    // A task record does not need a user id to be valid.
    QVERIFY(info.IsValid());
}

QTEST_GUILESS_MAIN(TestGoodsDownloadTask)
#include "TestGoodsDownloadTask.moc"
