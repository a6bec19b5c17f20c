#include "library/TFileWrite.h"
#include "library/THttpDownloadInfoFetcher.h"
#include "library/THttpDownloadManager.h"
#include "library/THttpDownloadTask.h"
#include "library/THttpDownloadWriter.h"
#include "library/THttpDownloader.h"
#include "tests/library/TDownloadFakes.h"
#include "tests/support/THttpTestConfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>

// The ranged downloader against the stand-in's file service: information fetches, block
// requests, the task's ranges, errors and stops, and the manager's table.
class TestHttpDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fetch_data();
    void fetch();
    void fetchRefusesHttpsToHttp();
    void downloaderCountsRedirectsPerRequest();
    void downloaderReadsIntoRecycledBody_data();
    void downloaderReadsIntoRecycledBody();
    void rangesGrowFromTwoSmallOnes_data();
    void rangesGrowFromTwoSmallOnes();
    void startErrors_data();
    void startErrors();
    void resumeAsksFromOffsetWithIfRange();
    void badBlockIsAskedAgainLater_data();
    void badBlockIsAskedAgainLater();
    void replacedFileEndsWithRemoteChanged();
    void writeFailures_data();
    void writeFailures();
    void writerAppendsTheWholeBlock_data();
    void writerAppendsTheWholeBlock();
    void writerFailsOnALaterPiece();
    void anotherWriterGivesSizeMismatch();
    void stops();
    void httpsWithTestCa();
    void progressOnThrottledFile();
    void silentServerGivesNoTask();
    void samePathGivesOneTask();
    void removeWhileRunningIsSilent();

private:
    // What one Run saw of its task. progress and progressMs are appended together, so the same
    // index in both belongs to the same report.
    struct TRun {
        QList<int> statuses;
        QList<QPair<qint64, qint64>> progress;
        QList<qint64> progressMs;
        EHttpDownloadError error = HttpDownloadNoError;
        qint64 elapsedMs = 0;
    };

    // The folder is replaced before each test, so a path from here must not be kept from one test
    // to the next.
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    // On a timeout ok is left untouched, so a caller should set it beforehand to the value it does
    // not expect.
    THttpDownloadInfo Fetch(const QString& path, bool* ok = nullptr);
    THttpDownloadRequest Request(const QString& path, const QString& file, qint64 offset = 0) const;
    // The callback runs inside the progress signal, after the report has been recorded, so it can
    // disturb the output file between two blocks.
    TRun Run(const THttpDownloadRequest& request, const THttpDownloadInfo& info,
             const std::function<void(uint, qint64)>& onProgress = {});
    // The file's information, then the file registered again with modes (counts start afresh).
    THttpDownloadInfo FetchThenSetModes(const QString& name, qint64 size, const QJsonObject& modes);

    TDownloadFakes m_fakes;
    // Resetting it deletes the previous QTemporaryDir, which removes that folder and what the last
    // test left in it.
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestHttpDownload::initTestCase()
{
    QVERIFY(m_fakes.Start());
    THttpDownloadManager::Instance();
}

void TestHttpDownload::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // The tests reuse the name f for different files and modes, so the server starts each of them,
    // and each data row, from a reset state.
    QVERIFY(m_fakes.Fakes().Reset());
}

// Also runs after a failed check has left a test early, which is why process-wide state is put
// back here and not at the end of each test.
void TestHttpDownload::cleanup()
{
    THttpDownloadTask::SetFreeSpaceProbe({});
    // The manager is shared, so a task left in it could still ask for ranges and send signals
    // during the next test, or be found again there by its path.
    for (uint id : THttpDownloadManager::Instance()->GetTaskIds())
        THttpDownloadManager::Instance()->RemoveTask(id);
}

// Fetches the information for a path and checks along the way that a second call during a running
// fetch brings no second result.
THttpDownloadInfo TestHttpDownload::Fetch(const QString& path, bool* ok)
{
    THttpDownloadInfoFetcher fetcher;
    QSignalSpy done(&fetcher, &THttpDownloadInfoFetcher::GetHttpDownloadInfoDone);
    fetcher.Fetch(m_fakes.Url(path));
    fetcher.Fetch(m_fakes.Url(path)); // dropped: a fetch is in flight
    if (!done.wait(10000))
        return THttpDownloadInfo();
    // Leaves time for a wrongly started second fetch to deliver its result before the count is
    // checked.
    QTest::qWait(20);
    // QCOMPARE returns from the function around it without a value, which does not compile in one
    // that returns a THttpDownloadInfo. Inside the lambda a mismatch still marks the test as
    // failed, but Fetch goes on.
    [&] { QCOMPARE(done.size(), 1); }();
    if (ok)
        *ok = done.at(0).at(0).toBool();
    return done.at(0).at(1).value<THttpDownloadInfo>();
}

THttpDownloadRequest TestHttpDownload::Request(const QString& path, const QString& file, qint64 offset) const
{
    THttpDownloadRequest request;
    request.request.setUrl(QUrl(m_fakes.Url(path)));
    request.filePath = Path(file);
    // The offset is the number of bytes the output file is expected to hold already; zero asks for
    // a new download.
    request.startOffset = offset;
    return request;
}

// The fetch must see an honest file. With the modes set earlier, a mode limited to one use could
// be spent on the fetch, or could spoil the information, and the block requests under test would
// then meet no fault.
THttpDownloadInfo TestHttpDownload::FetchThenSetModes(const QString& name, qint64 size, const QJsonObject& modes)
{
    m_fakes.AddFile(name, size);
    const THttpDownloadInfo info = Fetch(name);
    m_fakes.AddFile(name, size, modes);
    return info;
}

// Creates a task, starts it and turns the event loop until it ends or a minute has passed, then
// removes it. After a timeout the lists hold whatever came so far, so callers have to check the
// last status themselves.
TestHttpDownload::TRun TestHttpDownload::Run(const THttpDownloadRequest& request, const THttpDownloadInfo& info,
                                             const std::function<void(uint, qint64)>& onProgress)
{
    TRun run;
    THttpDownloadManager* manager = THttpDownloadManager::Instance();
    QElapsedTimer clock;
    clock.start();
    bool ended = false;
    // The lambdas read id by reference. It is zero while the task is created and set before
    // StartTask, so a status sent from within StartTask is already matched to this task.
    uint id = 0;
    QMetaObject::Connection status = connect(
        manager, &THttpDownloadManager::StatusChanged, this, [&](uint taskId, EHttpDownloadStatus value) {
            if (taskId != id)
                return;
            run.statuses.append(value);
            // A network error is not an end: the task reports Failed, asks for the range again
            // later and may still finish. A failure with another error ends the wait.
            ended = value == HttpDownloadFinished || value == HttpDownloadStopped
                    || (value == HttpDownloadFailed && manager->GetTaskError(id) != HttpDownloadNetworkError);
        });
    QMetaObject::Connection progress = connect(manager, &THttpDownloadManager::ProgressChanged, this,
                                               [&](uint taskId, qlonglong done, qlonglong total) {
                                                   if (taskId != id)
                                                       return;
                                                   run.progress.append({done, total});
                                                   run.progressMs.append(clock.elapsed());
                                                   if (onProgress)
                                                       onProgress(id, done);
                                               });
    id = manager->CreateTask(request, info);
    manager->StartTask(id);
    while (!ended && clock.elapsed() < 60000)
        QTest::qWait(10);
    run.elapsedMs = clock.elapsed();
    QTest::qWait(50); // a late report would show here
    // Has to be read before RemoveTask, since an id the manager no longer knows gives
    // HttpDownloadNoError.
    run.error = manager->GetTaskError(id);
    // The lambdas refer to locals of this call while the manager lives on, so a connection left in
    // place would write to dead variables on the next signal.
    disconnect(status);
    disconnect(progress);
    manager->RemoveTask(id);
    return run;
}

void TestHttpDownload::fetch_data()
{
    QTest::addColumn<QJsonObject>("modes");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    // The Range headers the server should have seen for f. The list is empty where the HEAD answer
    // settles the matter or the target is never reached.
    QTest::addColumn<QStringList>("probes");
    const QJsonObject noLength{{QStringLiteral("headNoLength"), true}};
    // Takes modes by value, so each row extends its own copy and noLength stays as it is.
    auto with = [&](QJsonObject modes, const QString& key, const QJsonValue& value) {
        modes.insert(key, value);
        return modes;
    };
    QTest::newRow("HEAD with length") << QJsonObject() << qint64(1000) << QStringLiteral("f") << true << QStringList();
    // Without a length from HEAD the fetcher asks for the first byte only and takes the size from
    // the total in the answer. The unit is matched without regard to case.
    QTest::newRow("Bytes without length: probe")
        << with(noLength, QStringLiteral("acceptRanges"), QStringLiteral("Bytes")) << qint64(1000)
        << QStringLiteral("f") << true << QStringList{QStringLiteral("bytes=0-0")};
    QTest::newRow("none without length") << with(noLength, QStringLiteral("acceptRanges"), QStringLiteral("none"))
                                         << qint64(1000) << QStringLiteral("f") << false << QStringList();
    // The file is 64 MiB so that fetch() can tell whether the unwanted full body was dropped early
    // or read to its end.
    QTest::newRow("probe answered 200") << with(noLength, QStringLiteral("ignoreRange"), true) << qint64(64 << 20)
                                        << QStringLiteral("f") << false << QStringList{QStringLiteral("bytes=0-0")};
    // A total of * is valid HTTP for an unknown size, but it leaves the fetcher without a length,
    // so the fetch fails.
    QTest::newRow("probe total *") << with(noLength, QStringLiteral("badRange"), QStringLiteral("total"))
                                   << qint64(1000) << QStringLiteral("f") << false
                                   << QStringList{QStringLiteral("bytes=0-0")};
    // The number in the path is one less than the redirects it causes: hop/4 gives five and hop/5
    // gives six, one more than is followed.
    QTest::newRow("five 302 followed") << QJsonObject() << qint64(1000) << QStringLiteral("hop/4/f") << true
                                       << QStringList();
    QTest::newRow("a sixth 302") << QJsonObject() << qint64(1000) << QStringLiteral("hop/5/f") << false
                                 << QStringList();
    QTest::newRow("301 followed") << QJsonObject{{QStringLiteral("redirects"), 2},
                                                 {QStringLiteral("redirectStatus"), 301},
                                                 {QStringLiteral("redirectTimes"), 1}}
                                  << qint64(1000) << QStringLiteral("f") << true << QStringList();
    // One redirect is well within the count, so it is the status 307 itself that is refused here.
    QTest::newRow("307") << QJsonObject() << qint64(1000) << QStringLiteral("hop/0/f?status=307") << false
                         << QStringList();
    QTest::newRow("relative target") << QJsonObject() << qint64(1000) << QStringLiteral("rhop/2/f") << true
                                     << QStringList();
    QTest::newRow("other scheme") << QJsonObject() << qint64(1000) << QStringLiteral("toscheme/ftp/f") << false
                                  << QStringList();
}

void TestHttpDownload::fetch()
{
    QFETCH(QJsonObject, modes);
    QFETCH(qint64, size);
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(QStringList, probes);
    QVERIFY(m_fakes.AddFile(QStringLiteral("f"), size, modes));
    // Starts as the opposite of the expected value, so a fetch that times out and leaves it unset
    // fails the next check.
    bool fetched = !ok;
    const THttpDownloadInfo info = Fetch(path, &fetched);
    QCOMPARE(fetched, ok);
    QCOMPARE(info.contentLength, ok ? size : 0);
    if (ok) {
        // The reported address is the one reached after the redirects. The row for hop/4/f, for
        // example, ends with the address of f, which the block requests can then ask directly.
        QCOMPARE(info.url, m_fakes.Url(QStringLiteral("f")));
        // The tag keeps its quotes because it is sent back unchanged in If-Range. A weak tag,
        // which begins with W/, would not pass here.
        QVERIFY(info.eTag.startsWith(QLatin1Char('"')));
    } else {
        QVERIFY(info.url.isEmpty());
    }
    QCOMPARE(m_fakes.Ranges(QStringLiteral("f")), probes);
    // Only the 64 MiB row gets here. The fetcher must hang up on the 200 answer, and the server
    // may notice that a little later, hence the retrying compare.
    if (size > (1 << 20)) {
        QTRY_COMPARE(m_fakes.Fakes().FileStats(QStringLiteral("f")).value(QStringLiteral("hangups")).toInt(), 1);
        QVERIFY(m_fakes.Fakes().FileStats(QStringLiteral("f")).value(QStringLiteral("bytesSent")).toDouble()
                < (16 << 20));
    }
    // A redirect to another scheme must be refused before anything is asked of the target.
    if (path.startsWith(QLatin1String("toscheme")))
        QVERIFY(m_fakes.Fakes().Requests(QStringLiteral("/files/f")).isEmpty());
}

void TestHttpDownload::fetchRefusesHttpsToHttp()
{
    TDownloadFakes secure;
    QVERIFY(secure.Start(true));
    // The service uses a test certificate, so the client has to be given it as its CA file before
    // the first https request.
    THttpTestConfig::SetServerValue(QStringLiteral("config/caFile"), secure.Fakes().TlsCertFile());
    QVERIFY(secure.AddFile(QStringLiteral("f"), 1000));
    THttpDownloadInfoFetcher fetcher;
    QSignalSpy done(&fetcher, &THttpDownloadInfoFetcher::GetHttpDownloadInfoDone);
    fetcher.Fetch(secure.Url(QStringLiteral("hop/1/f")));
    QVERIFY(done.wait(10000));
    QVERIFY(done.at(0).at(0).toBool()); // https to https is followed
    fetcher.Fetch(secure.Url(QStringLiteral("tohttp/f")));
    QVERIFY(done.wait(10000));
    // Put back ahead of the checks below, because a failed QVERIFY returns at once and the setting
    // would reach later tests.
    THttpTestConfig::SetServerValue(QStringLiteral("config/caFile"), QString());
    QVERIFY(!done.at(1).at(0).toBool());
    // The single request belongs to the first fetch; the refused redirect added none.
    QCOMPARE(secure.Fakes().Requests(QStringLiteral("/files/f")).size(), 1);
}

// One downloader serves six requests with one redirect each. That makes six in all, which would
// pass the limit of five if the count were not started again for each request.
void TestHttpDownload::downloaderCountsRedirectsPerRequest()
{
    QVERIFY(m_fakes.AddFile(QStringLiteral("f"), 6000));
    const QByteArray content = m_fakes.Content(6000);
    THttpDownloader downloader;
    QSignalSpy finished(&downloader, &THttpDownloader::DownloadFinished);
    for (int block = 0; block < 6; ++block) {
        QNetworkRequest request(QUrl(m_fakes.Url(QStringLiteral("hop/0/f"))));
        // Both ends of a range are inclusive: block 2 asks for bytes=2000-2999, which is 1000
        // bytes.
        request.setRawHeader("Range",
                             QStringLiteral("bytes=%1-%2").arg(block * 1000).arg(block * 1000 + 999).toLatin1());
        downloader.SetRequest(request);
        downloader.Start();
        QVERIFY(finished.wait(10000));
        // Taking the row out empties the spy, so the next wait and index 0 belong to the next
        // block. The row holds the network error at 0, the HTTP status at 2 and the body at 3.
        const QList<QVariant> row = finished.takeFirst();
        QCOMPARE(row.at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::NoError);
        QCOMPARE(row.at(2).toInt(), 206);
        QCOMPARE(row.at(3).toByteArray(), content.mid(block * 1000, 1000));
    }
    // Past the limit: a failed request, with no body taken for file data.
    downloader.SetRequest(QNetworkRequest(QUrl(m_fakes.Url(QStringLiteral("hop/5/f")))));
    downloader.Start();
    QVERIFY(finished.wait(10000));
    QVERIFY(finished.at(0).at(0).value<QNetworkReply::NetworkError>() != QNetworkReply::NoError);
    // Five redirects were followed, and the status reported is that of the sixth answer.
    QCOMPARE(finished.at(0).at(2).toInt(), 302);
    QVERIFY(finished.at(0).at(3).toByteArray().isEmpty());
}

void TestHttpDownload::downloaderReadsIntoRecycledBody_data()
{
    QTest::addColumn<bool>("heldElsewhere");
    QTest::newRow("its only holder: the memory serves again") << false;
    QTest::newRow("still held elsewhere: left as it is") << true;
}

// Hands the downloader an old buffer and compares addresses to see whether the new body was read
// into the same memory. Reuse is allowed only if nobody else holds the buffer, since QByteArray
// shares its data between copies.
void TestHttpDownload::downloaderReadsIntoRecycledBody()
{
    QFETCH(bool, heldElsewhere);
    QVERIFY(m_fakes.AddFile(QStringLiteral("f"), 300000));
    const QByteArray content = m_fakes.Content(300000);
    const QByteArray stale(1 << 20, 'x');
    QByteArray old = stale;
    // After the assignment old still shares its data with stale. Detaching gives it memory of its
    // own, so that holder alone decides whether there is a second owner.
    old.detach();
    const char* memory = old.constData();
    // A plain copy raises the reference count to two without copying the bytes.
    const QByteArray holder = heldElsewhere ? old : QByteArray();
    THttpDownloader downloader;
    QSignalSpy finished(&downloader, &THttpDownloader::DownloadFinished);
    // The buffer must be moved in: a copy would leave old as a second holder, and the reuse case
    // could never occur.
    downloader.RecycleBody(std::move(old));
    QNetworkRequest request(QUrl(m_fakes.Url(QStringLiteral("f"))));
    request.setRawHeader("Range", "bytes=1000-200999");
    downloader.SetRequest(request);
    // Exactly the length of the range, 200999 - 1000 + 1 = 200000. The 1 MiB buffer has room for
    // it without a new allocation.
    downloader.SetMaxBody(200000);
    downloader.Start();
    QVERIFY(finished.wait(10000));
    const QList<QVariant> row = finished.takeFirst();
    QCOMPARE(row.at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::NoError);
    const QByteArray body = row.at(3).toByteArray();
    QCOMPARE(body, content.mid(1000, 200000));
    // Sharing through the signal's QVariant keeps the address, so an equal pointer means the body
    // lies in the old memory.
    QCOMPARE(body.constData() == memory, !heldElsewhere);
    // The second holder must still see its own bytes and not parts of the new body.
    if (heldElsewhere)
        QCOMPARE(holder, stale);
}

void TestHttpDownload::rangesGrowFromTwoSmallOnes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("maxRequests");
    QTest::newRow("1000 bytes, one range") << qint64(1000) << 1;
    // With fourfold growth at each step and no cap, 1024, 1024, 4096 and so on would cover 64 MiB
    // in ten ranges, so sixteen leaves some room.
    QTest::newRow("64 MiB") << qint64(64 << 20) << 16; // at full pace
}

void TestHttpDownload::rangesGrowFromTwoSmallOnes()
{
    QFETCH(qint64, size);
    QFETCH(int, maxRequests);
    QVERIFY(m_fakes.AddFile(QStringLiteral("f"), size));
    const TRun run = Run(Request(QStringLiteral("f"), QStringLiteral("out")), Fetch(QStringLiteral("f")));
    QCOMPARE(run.statuses.last(), int(HttpDownloadFinished));
    QCOMPARE(TDownloadFakes::FileSha256(Path(QStringLiteral("out"))), TDownloadFakes::Sha256(m_fakes.Content(size)));
    const QStringList ranges = m_fakes.Ranges(QStringLiteral("f"));
    // The file is smaller than the first range of 1024 bytes, so that range is cut to the file's
    // end and no second one follows.
    if (size == 1000) {
        QCOMPARE(ranges, QStringList{QStringLiteral("bytes=0-999")});
        return;
    }
    QCOMPARE(ranges.mid(0, 2), (QStringList{QStringLiteral("bytes=0-1023"), QStringLiteral("bytes=1024-2047")}));
    // A range grows fourfold unless the one before took a quarter second or more (its pace is the
    // next size), so a busy machine adds at most one range for each quarter second of the run.
    QVERIFY2(ranges.size() <= maxRequests + run.elapsedMs / 250,
             qPrintable(QString::number(run.elapsedMs) + QStringLiteral(" ms: ") + ranges.join(QLatin1Char(' '))));
    qint64 previous = 0;
    qint64 largest = 0;
    for (const QString& range : ranges) {
        // For bytes=1024-2047 the prefix of six characters is dropped and the ends give 2047 -
        // 1024 + 1 = 1024.
        const QStringList ends = range.mid(6).split(QLatin1Char('-'));
        const qint64 length = ends.value(1).toLongLong() - ends.value(0).toLongLong() + 1;
        // Only growth is limited. The last range may be much shorter, as it takes what is left of
        // the file.
        QVERIFY2(previous == 0 || length <= 4 * previous, qPrintable(range));
        previous = length;
        largest = qMax(largest, length);
    }
    // The checks in the loop would also pass if the ranges stayed small, so this one asks for real
    // growth.
    QVERIFY(largest > 1024);
}

void TestHttpDownload::startErrors_data()
{
    QTest::addColumn<QString>("acceptRanges");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<int>("partialSize"); // -1: no file
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("error");
    QTest::newRow("none") << QStringLiteral("none") << qint64(1000) << qint64(0) << -1 << QStringLiteral("out") << 1;
    QTest::newRow("no Accept-Ranges, with length")
        << QStringLiteral("") << qint64(1000) << qint64(0) << -1 << QStringLiteral("out") << 1;
    QTest::newRow("no length") << QStringLiteral("bytes") << qint64(0) << qint64(0) << -1 << QStringLiteral("out") << 2;
    // Offsets run from 0 to length - 1. At 1000 of 1000 there is nothing left to ask for, even
    // though the partial file has the right size.
    QTest::newRow("offset at the length")
        << QStringLiteral("bytes") << qint64(1000) << qint64(1000) << 1000 << QStringLiteral("out") << 3;
    QTest::newRow("negative offset") << QStringLiteral("bytes") << qint64(1000) << qint64(-1) << -1
                                     << QStringLiteral("out") << 3;
    QTest::newRow("folder missing") << QStringLiteral("bytes") << qint64(1000) << qint64(0) << -1
                                    << QStringLiteral("no/such/out") << 4;
    // Resuming at 500 needs at least 500 bytes on disk; with 499 the download would leave a gap.
    // The capital in Bytes also shows that the unit passes the earlier check in either case.
    QTest::newRow("partial file one byte short")
        << QStringLiteral("Bytes") << qint64(1000) << qint64(500) << 499 << QStringLiteral("out") << 5;
}

void TestHttpDownload::startErrors()
{
    QFETCH(QString, acceptRanges);
    QFETCH(qint64, length);
    QFETCH(qint64, offset);
    QFETCH(int, partialSize);
    QFETCH(QString, file);
    QFETCH(int, error);
    QVERIFY(m_fakes.AddFile(QStringLiteral("f"), 1000));
    if (partialSize >= 0)
        QVERIFY(THttpTestConfig::WriteFile(Path(file), m_fakes.Content(1000).left(partialSize)));
    // Filled in by hand and not fetched, so the server has seen no request for f and the last
    // check can ask for an empty list.
    THttpDownloadInfo info;
    info.acceptRanges = acceptRanges;
    info.contentLength = length;
    const TRun run = Run(Request(QStringLiteral("f"), file, offset), info);
    // The task goes from Starting straight to Failed, with no Downloading between them.
    QCOMPARE(run.statuses, (QList<int>{HttpDownloadStarting, HttpDownloadFailed}));
    QCOMPARE(int(run.error), error);
    // A refused start neither creates the output file nor deletes a partial one.
    QCOMPARE(QFile::exists(Path(file)), partialSize >= 0);
    QVERIFY(m_fakes.Fakes().Requests(QStringLiteral("/files/f")).isEmpty());
}

void TestHttpDownload::resumeAsksFromOffsetWithIfRange()
{
    QVERIFY(m_fakes.AddFile(QStringLiteral("f"), 3000));
    const QByteArray content = m_fakes.Content(3000);
    QVERIFY(THttpTestConfig::WriteFile(Path(QStringLiteral("out")), content.left(400)));
    const THttpDownloadInfo info = Fetch(QStringLiteral("f"));
    const TRun run = Run(Request(QStringLiteral("f"), QStringLiteral("out"), 400), info);
    QCOMPARE(run.statuses.last(), int(HttpDownloadFinished));
    QCOMPARE(TDownloadFakes::ReadFile(Path(QStringLiteral("out"))), content);
    const QJsonArray requests = m_fakes.Fakes().Requests(QStringLiteral("/files/f"));
    // Request 0 is the HEAD of the fetch, so the first block request is at index 1.
    const QJsonObject first = requests.at(1).toObject().value(QStringLiteral("headers")).toObject();
    // The first range after a resume is again 1024 bytes long: 400 + 1024 - 1 = 1423.
    QCOMPARE(first.value(QStringLiteral("range")).toString(), QStringLiteral("bytes=400-1423"));
    QCOMPARE(first.value(QStringLiteral("if-range")).toString(), info.eTag);
    // Ranges count bytes of the encoded body, so a compressed answer would not fit the offsets in
    // the file.
    QCOMPARE(first.value(QStringLiteral("accept-encoding")).toString(), QStringLiteral("identity"));
    // Progress counts from the start of the file, kept bytes included: 400 + 1024 = 1424.
    QCOMPARE(run.progress.first().first, qint64(1424));
}

// Each mode spoils one answer and is then used up, so the second try at the same range is answered
// honestly.
void TestHttpDownload::badBlockIsAskedAgainLater_data()
{
    QTest::addColumn<QJsonObject>("modes");
    QTest::newRow("200") << QJsonObject{{QStringLiteral("ignoreRange"), true}, {QStringLiteral("ignoreRangeTimes"), 1}};
    QTest::newRow("other start") << QJsonObject{{QStringLiteral("badRange"), QStringLiteral("start")},
                                                {QStringLiteral("badRangeTimes"), 1}};
    QTest::newRow("longer body") << QJsonObject{{QStringLiteral("badRange"), QStringLiteral("longer")},
                                                {QStringLiteral("badRangeTimes"), 1}};
    QTest::newRow("total *") << QJsonObject{{QStringLiteral("badRange"), QStringLiteral("total")},
                                            {QStringLiteral("badRangeTimes"), 1}};
    // Six redirects are one more than is followed, so the block ends with a 302 in place of data.
    QTest::newRow("redirect past the limit")
        << QJsonObject{{QStringLiteral("redirects"), 6}, {QStringLiteral("redirectTimes"), 1}};
    QTest::newRow("cut") << QJsonObject{{QStringLiteral("cutAfter"), 100}, {QStringLiteral("cutTimes"), 1}};
    QTest::newRow("500") << QJsonObject{{QStringLiteral("status"), 500}, {QStringLiteral("statusTimes"), 1}};
}

void TestHttpDownload::badBlockIsAskedAgainLater()
{
    QFETCH(QJsonObject, modes);
    const THttpDownloadInfo info = FetchThenSetModes(QStringLiteral("f"), 5000, modes);
    const TRun run = Run(Request(QStringLiteral("f"), QStringLiteral("out")), info);
    QCOMPARE(run.statuses.mid(0, 3), (QList<int>{HttpDownloadStarting, HttpDownloadDownloading, HttpDownloadFailed}));
    // Run kept waiting after the Failed above because its error was HttpDownloadNetworkError.
    QCOMPARE(run.statuses.last(), int(HttpDownloadFinished));
    // The one-second retry is a coarse timer, which may fire up to 5 % early.
    QVERIFY2(run.elapsedMs >= 950, qPrintable(QString::number(run.elapsedMs)));
    QCOMPARE(TDownloadFakes::ReadFile(Path(QStringLiteral("out"))), m_fakes.Content(5000));
    // The first report is a whole block. In the cut case the 100 bytes that did arrive are neither
    // reported nor kept.
    QCOMPARE(run.progress.first(), (QPair<qint64, qint64>(1024, 5000)));
}

// A file that changes on the server during the download must end the task, because mixing blocks
// of two versions would give a file that matches neither.
void TestHttpDownload::replacedFileEndsWithRemoteChanged()
{
    const THttpDownloadInfo info = FetchThenSetModes(QStringLiteral("f"), 1 << 20,
                                                     QJsonObject{{QStringLiteral("replaceAfter"), 3}});
    const TRun run = Run(Request(QStringLiteral("f"), QStringLiteral("out")), info);
    QCOMPARE(run.statuses.last(), int(HttpDownloadFailed));
    QCOMPARE(run.error, HttpDownloadRemoteChanged);
    const QByteArray file = TDownloadFakes::ReadFile(Path(QStringLiteral("out")));
    // At least the two first ranges of 1024 bytes were written before the change, and the file was
    // not completed.
    QVERIFY(file.size() >= 2048 && file.size() < (1 << 20));
    // What is on disk is an unbroken beginning of the old content, with nothing of the new file in
    // it.
    QCOMPARE(file, m_fakes.Content(1 << 20).left(file.size()));
    // Three ranges came from the old file and the fourth met the new one. There is no further try,
    // unlike after a network error.
    QCOMPARE(m_fakes.Ranges(QStringLiteral("f")).size(), 4);
}

void TestHttpDownload::writeFailures_data()
{
    QTest::addColumn<qint64>("freeBytes"); // -1: a link to /dev/full
    QTest::addColumn<int>("error");
    // Each write to /dev/full fails with ENOSPC, so the system itself reports the full disk.
    QTest::newRow("/dev/full") << qint64(-1) << 8;
    // This row and the next lie on either side of the limit: a write that fails with 1 MiB or less
    // free counts as a full disk, and with one byte more as an ordinary write error.
    QTest::newRow("1048576 bytes free") << qint64(1048576) << 8;
    QTest::newRow("1048577 bytes free") << qint64(1048577) << 7;
}

void TestHttpDownload::writeFailures()
{
    QFETCH(qint64, freeBytes);
    QFETCH(int, error);
    QVERIFY(m_fakes.AddFile(QStringLiteral("f"), 200000, QJsonObject{{QStringLiteral("throttle"), 200000}}));
    const QString out = Path(QStringLiteral("out"));
    if (freeBytes < 0)
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), out));
    else
        THttpDownloadTask::SetFreeSpaceProbe([freeBytes](const QString&) { return freeBytes; });
    // A folder in the file's place makes the next write fail (not for a full disk).
    const TRun run = Run(Request(QStringLiteral("f"), QStringLiteral("out")), Fetch(QStringLiteral("f")),
                         [&](uint, qint64) { QVERIFY(QFile::remove(out) && QDir().mkdir(out)); });
    QCOMPARE(run.statuses.last(), int(HttpDownloadFailed));
    QCOMPARE(int(run.error), error);
    // Through the link the first write already fails and the callback never runs. In the other
    // rows one block is written and reported before the folder takes the file's place.
    QCOMPARE(run.progress.size(), freeBytes < 0 ? 0 : 1);
}

void TestHttpDownload::writerAppendsTheWholeBlock_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("one byte") << qint64(1);
    // A block of exactly one piece checks the border, where a wrong loop would write an empty
    // piece more or lose the last one.
    QTest::newRow("one piece") << TFileWrite::kWritePiece;
    QTest::newRow("two pieces and a part") << 2 * TFileWrite::kWritePiece + 123;
}

void TestHttpDownload::writerAppendsTheWholeBlock()
{
    QFETCH(qint64, size);
    const QByteArray head = m_fakes.Content(1000);
    const QByteArray block = m_fakes.Content(size, 2);
    const QString out = Path(QStringLiteral("out"));
    QFile file(out);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(head) == head.size());
    file.close();
    // The last argument is the size the file must have before the write, here the 1000 bytes of
    // head.
    THttpDownloadWriter writer(out, block, head.size());
    QSignalSpy finished(&writer, &THttpDownloadWriter::WriteFinished);
    writer.Start();
    // Start does the whole write before it returns, so the signal is there without turning the
    // event loop.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    // The count is that of the block alone, without the bytes already in the file.
    QCOMPARE(finished.at(0).at(1).toLongLong(), size);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == head + block);
}

// A piece refused after others were written fails the whole block, with the system's reason.
void TestHttpDownload::writerFailsOnALaterPiece()
{
    const QString out = Path(QStringLiteral("out"));
    // The file is created empty, so its size agrees with the 0 given to the writer and only the
    // limit can make it fail.
    QFile file(out);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // Past the limit a write fails with EFBIG instead of stopping the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // One and a half pieces: the first piece fits and the second meets the limit. Only the soft
    // limit is lowered, so the process may raise it again.
    limit.rlim_cur = static_cast<rlim_t>(TFileWrite::kWritePiece + TFileWrite::kWritePiece / 2);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    THttpDownloadWriter writer(out, QByteArray(int(3 * TFileWrite::kWritePiece), 'b'), 0);
    QSignalSpy finished(&writer, &THttpDownloadWriter::WriteFinished);
    writer.Start();
    // The limit holds for the whole process, so it goes back before any check can return from the
    // test.
    QVERIFY(setrlimit(RLIMIT_FSIZE, &saved) == 0);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // Nothing counts as written although the first piece reached the file, so a caller must not
    // take 0 to mean an unchanged file.
    QCOMPARE(finished.at(0).at(1).toLongLong(), qint64(0));
    QCOMPARE(writer.GetResult(), THttpDownloadWriter::Failed);
    QCOMPARE(writer.GetErrorNumber(), EFBIG);
}

void TestHttpDownload::anotherWriterGivesSizeMismatch()
{
    QVERIFY(m_fakes.AddFile(QStringLiteral("f"), 200000, QJsonObject{{QStringLiteral("throttle"), 200000}}));
    const QString out = Path(QStringLiteral("out"));
    const TRun run = Run(Request(QStringLiteral("f"), QStringLiteral("out")), Fetch(QStringLiteral("f")),
                         [&](uint, qint64) {
                             // Runs after the first block. The file then has 1025 bytes where the
                             // task expects 1024, and the next write has to notice.
                             QFile file(out);
                             QVERIFY(file.open(QIODevice::Append) && file.write("x", 1) == 1);
                         });
    QCOMPARE(run.error, HttpDownloadSizeMismatch);
    // The foreign byte stays where it is and no block is written after it.
    QCOMPARE(TDownloadFakes::ReadFile(out), m_fakes.Content(200000).left(1024) + "x");
}

void TestHttpDownload::stops()
{
    THttpDownloadManager* manager = THttpDownloadManager::Instance();
    QSignalSpy statuses(manager, &THttpDownloadManager::StatusChanged);
    // Never started: Stop leaves 4 and Start does nothing.
    THttpDownloadInfo info;
    info.acceptRanges = QStringLiteral("bytes");
    info.contentLength = 1000;
    const uint idle = manager->CreateTask(Request(QStringLiteral("s"), QStringLiteral("idle")), info);
    manager->StopTask(idle);
    manager->StartTask(idle);
    QCOMPARE(statuses.size(), 1);
    // Taking this row out leaves only the second task's statuses in the spy for the list compared
    // below.
    QCOMPARE(statuses.takeFirst().at(1).value<EHttpDownloadStatus>(), HttpDownloadStopping);
    // During a block request with no write in flight: 5 once the aborted reply ends.
    QVERIFY(m_fakes.AddFile(QStringLiteral("s"), 1000, QJsonObject{{QStringLiteral("stallAfter"), 10}}));
    const uint id = manager->CreateTask(Request(QStringLiteral("s"), QStringLiteral("out")), info);
    manager->StartTask(id);
    // Stopping before the request has reached the server would test another case, so the test
    // waits for it.
    QTRY_VERIFY(!m_fakes.Ranges(QStringLiteral("s")).isEmpty());
    manager->StopTask(id);
    QTRY_COMPARE(statuses.last().at(1).value<EHttpDownloadStatus>(), HttpDownloadStopped);
    QList<int> seen;
    for (const QList<QVariant>& row : statuses)
        seen.append(row.at(1).toInt());
    // Starting, Downloading, Stopping and Stopped, each once and with no Failed, although stopping
    // aborts the reply.
    QCOMPARE(seen, (QList<int>{1, 2, 4, 5}));
    // QFileInfo gives size 0 for a missing file too, so this holds whether or not the file was
    // created.
    QCOMPARE(QFileInfo(Path(QStringLiteral("out"))).size(), 0);
}

void TestHttpDownload::httpsWithTestCa()
{
    TDownloadFakes secure;
    QVERIFY(secure.Start(true));
    THttpTestConfig::SetServerValue(QStringLiteral("config/caFile"), secure.Fakes().TlsCertFile());
    QVERIFY(secure.AddFile(QStringLiteral("f"), 100000));
    // Built by hand because Request makes its address from m_fakes, and this test has a server of
    // its own.
    THttpDownloadRequest request;
    request.request.setUrl(QUrl(secure.Url(QStringLiteral("f"))));
    request.filePath = Path(QStringLiteral("out"));
    // AddTask gets no information from the caller and fetches it itself, so the CA file must
    // already be set here. It stays set until the last block has come over TLS.
    const uint id = THttpDownloadManager::Instance()->AddTask(request);
    QVERIFY(id != 0);
    QSignalSpy statuses(THttpDownloadManager::Instance(), &THttpDownloadManager::StatusChanged);
    THttpDownloadManager::Instance()->StartTask(id);
    QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty() && statuses.last().at(1).toInt() == HttpDownloadFinished, 20000);
    THttpTestConfig::SetServerValue(QStringLiteral("config/caFile"), QString());
    QCOMPARE(TDownloadFakes::FileSha256(request.filePath), TDownloadFakes::Sha256(secure.Content(100000)));
}

void TestHttpDownload::progressOnThrottledFile()
{
    const qint64 size = 3 << 20;
    QVERIFY(m_fakes.AddFile(QStringLiteral("f"), size, QJsonObject{{QStringLiteral("throttle"), 1 << 20}}));
    const TRun run = Run(Request(QStringLiteral("f"), QStringLiteral("out")), Fetch(QStringLiteral("f")));
    QCOMPARE(run.statuses.last(), int(HttpDownloadFinished));
    QVERIFY(run.progress.first().first > 0);
    QCOMPARE(run.progress.last(), (QPair<qint64, qint64>(size, size)));
    qint64 lastMs = run.progressMs.first();
    for (int i = 1; i < run.progress.size(); ++i) {
        // The count must grow with each report: a repeated or falling value fails, and so does a
        // gap of more than two seconds.
        QVERIFY(run.progress.at(i).first > run.progress.at(i - 1).first);
        QVERIFY2(run.progressMs.at(i) - lastMs <= 2000, qPrintable(QString::number(run.progressMs.at(i) - lastMs)));
        lastMs = run.progressMs.at(i);
    }
    QCOMPARE(TDownloadFakes::FileSha256(Path(QStringLiteral("out"))), TDownloadFakes::Sha256(m_fakes.Content(size)));
}

void TestHttpDownload::silentServerGivesNoTask()
{
    QVERIFY(m_fakes.AddFile(QStringLiteral("quiet"), 1000));
    // The answer comes after 3.5 seconds, later than AddTask is willing to wait.
    QVERIFY(m_fakes.Fakes().AddRule(R"({"path": "/files/quiet", "delayMs": 3500})"));
    QElapsedTimer clock;
    clock.start();
    const uint id = THttpDownloadManager::Instance()->AddTask(Request(QStringLiteral("quiet"), QStringLiteral("out")));
    const qint64 waited = clock.elapsed();
    QCOMPARE(id, 0u);
    // AddTask blocks its caller for about two seconds. The lower bound shows that it really
    // waited, the upper one that it gave up before the answer.
    QVERIFY2(waited >= 1800 && waited < 3000, qPrintable(QString::number(waited)));
    // Even after the shortest accepted wait this passes the answer's time: 1800 + 2000 = 3800 ms
    // against 3500. It must not create a task after all.
    QTest::qWait(2000); // the late answer
    QVERIFY(THttpDownloadManager::Instance()->GetTaskIds().isEmpty());
}

void TestHttpDownload::samePathGivesOneTask()
{
    THttpDownloadManager* manager = THttpDownloadManager::Instance();
    // Left empty, as the tasks here are created but not started, and nothing checks the
    // information before a start.
    THttpDownloadInfo info;
    const uint first = manager->CreateTask(Request(QStringLiteral("f"), QStringLiteral("a/b")), info);
    THttpDownloadRequest spelt = Request(QStringLiteral("f"), QString());
    // The same file spelt with a doubled slash. Two tasks on one file would both append to it, so
    // the manager has to compare cleaned paths.
    spelt.filePath = m_dir->path() + QStringLiteral("/a//b");
    QVERIFY(first != 0);
    QCOMPARE(manager->CreateTask(spelt, info), first);
    // Paths are compared with regard to case, so A/b is a file of its own.
    QVERIFY(manager->CreateTask(Request(QStringLiteral("f"), QStringLiteral("A/b")), info) != first);
    QCOMPARE(manager->GetTaskIds().size(), 2);
    THttpDownloadRequest request;
    QVERIFY(manager->GetTaskInfo(first, &request, nullptr));
    QCOMPARE(request.filePath, Path(QStringLiteral("a/b")));
    // An id that was not returned above is either unknown or listed by GetTaskIds; the two lookups
    // must agree.
    QVERIFY(!manager->GetTaskInfo(first + 1, &request, nullptr) || manager->GetTaskIds().contains(first + 1));
}

void TestHttpDownload::removeWhileRunningIsSilent()
{
    THttpDownloadManager* manager = THttpDownloadManager::Instance();
    QVERIFY(m_fakes.AddFile(QStringLiteral("f"), 1 << 20, QJsonObject{{QStringLiteral("throttle"), 100000}}));
    const uint id = manager->CreateTask(Request(QStringLiteral("f"), QStringLiteral("out")),
                                        Fetch(QStringLiteral("f")));
    QSignalSpy statuses(manager, &THttpDownloadManager::StatusChanged);
    QSignalSpy progress(manager, &THttpDownloadManager::ProgressChanged);
    manager->StartTask(id);
    // The first report shows that a block has been written and the task is in the middle of its
    // transfer when it is removed.
    QVERIFY(progress.wait(10000));
    manager->RemoveTask(id);
    QTest::qWait(300);
    // Removal is not a stop: a listener hears neither Stopping nor Stopped and must not wait for
    // them.
    for (const QList<QVariant>& row : statuses)
        QVERIFY(row.at(1).toInt() != HttpDownloadStopping && row.at(1).toInt() != HttpDownloadStopped);
    QCOMPARE(manager->GetTaskError(id), HttpDownloadNoError);
    QVERIFY(manager->GetTaskIds().isEmpty());
    // The transfer has ended: no range is asked any more.
    const int asked = m_fakes.Ranges(QStringLiteral("f")).size();
    // Longer than the one-second retry, so a retry left pending by the removed task would show as
    // well.
    QTest::qWait(1500);
    QCOMPARE(m_fakes.Ranges(QStringLiteral("f")).size(), asked);
    // The part already written is less than the whole file, so the transfer was cut short and had
    // not simply finished.
    QVERIFY(QFileInfo(Path(QStringLiteral("out"))).size() < (1 << 20));
}

// Makes a main with a QCoreApplication, which gives the event loop that timers and sockets need
// without asking for a display.
QTEST_GUILESS_MAIN(TestHttpDownload)
#include "TestHttpDownload.moc"
