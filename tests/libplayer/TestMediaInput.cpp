// The media inputs: a local file, and an HTTP media fetched block by block into its cache file
// from the loopback stand-in while the engine reads.
#include "libplayer/TDownloadManager.h"
#include "libplayer/TFilePartRecord.h"
#include "libplayer/TLocalFileIO.h"
#include "libplayer/TNetworkFileIO.h"
#include "libplayer/TSignatureTable.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/libplayer/PlayerTestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

using libplayer::TLocalFileIO;
using libplayer::TNetworkFileIO;

namespace {

constexpr qint64 kBlock = libplayer::TFilePartRecord::kBlockSize;

// Returns just the bytes delivered, cut to the count that read gave. A failure (-1) and the end of
// the media (0) both come back as an empty array, so a caller that must tell them apart passes
// result.
QByteArray Read(TNetworkFileIO& input, qint64 maxSize, qint64* result = nullptr)
{
    QByteArray out(int(maxSize), '\0');
    const qint64 got = input.read(out.data(), maxSize);
    if (result)
        *result = got;
    out.resize(int(std::max<qint64>(got, 0)));
    return out;
}

} // namespace

class TestMediaInput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void prepareFetchesHeadAndTail_data();
    void prepareFetchesHeadAndTail();
    void secondPreparationSendsNothing();
    void readsAndSeeks();
    void silentServerGivesUpAfterThreeAttempts();
    void refusedPieceIsAFailedAttempt();
    void lateResultOfAnAbandonedAttemptIsNotWritten();
    void stopOrCancelEndABlockedRead_data();
    void stopOrCancelEndABlockedRead();
    void localFile();
    void missingLocalFileShowsAnError();

private:
    QString Url(const QString& name, qint64 size, const QString& extra = QString()) const;
    QStringList Ranges(const QString& name) const;
    std::unique_ptr<TNetworkFileIO> NewInput();

    TFakeServices m_fake;
    std::unique_ptr<libplayer::TDownloadManager> m_downloads;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestMediaInput::initTestCase()
{
    QVERIFY(m_fake.Start({}));
}

void TestMediaInput::init()
{
    QVERIFY(m_fake.Reset());
    m_downloads = std::make_unique<libplayer::TDownloadManager>();
    // Assigning the new directory destroys the previous one and its files. Tests and data rows can
    // therefore reuse the same cache name without finding old blocks.
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestMediaInput::cleanup()
{
    // The inputs were given a bare pointer to this manager. They are locals of the test functions,
    // so they are gone by the time it is destroyed here.
    m_downloads.reset();
}

// Size and seed settle the bytes the server makes up, which is why the tests compare with
// StandInMediaBytes(size, 9). The extra text is appended as it stands and must begin with '&'.
QString TestMediaInput::Url(const QString& name, qint64 size, const QString& extra) const
{
    return m_fake.BaseUrl(QStringLiteral("media")) + QLatin1Char('/') + name + QStringLiteral("?size=")
           + QString::number(size) + QStringLiteral("&seed=9") + extra;
}

// In the order of the requests, with an empty string for one that carried no range header.
QStringList TestMediaInput::Ranges(const QString& name) const
{
    QStringList ranges;
    for (const QJsonValue& request : m_fake.Requests(QStringLiteral("/media/") + name))
        ranges << request[QStringLiteral("headers")][QStringLiteral("range")].toString();
    return ranges;
}

// The input shares the test's manager and so must not outlive cleanup().
std::unique_ptr<TNetworkFileIO> TestMediaInput::NewInput()
{
    auto input = std::make_unique<TNetworkFileIO>();
    input->SetDownloadManager(m_downloads.get());
    return input;
}

void TestMediaInput::prepareFetchesHeadAndTail_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QStringList>("ranges");
    // Blocks start at multiples of 524288. 5000000 bytes reach into block 9, which starts at 9 *
    // 524288 = 4718592 and is cut short at the last byte, 4999999.
    QTest::newRow("5000000 bytes") << qint64(
        5000000) << QStringList({QStringLiteral("bytes=0-524287"), QStringLiteral("bytes=4718592-4999999")});
    // The whole media fits into one block, so head and tail are the same block and it is requested
    // once.
    QTest::newRow("20481 bytes") << qint64(20481) << QStringList({QStringLiteral("bytes=0-20480")});
    // The length is an exact multiple of the block size. The last block is then block 1, not an
    // empty block 2, and it ends at 2 * 524288 - 1 = 1048575.
    QTest::newRow("two blocks") << 2 * kBlock
                                << QStringList(
                                       {QStringLiteral("bytes=0-524287"), QStringLiteral("bytes=524288-1048575")});
    // Shorter than the 1024 bytes compared with the signature table, which then holds just these
    // ten.
    QTest::newRow("10 bytes") << qint64(10) << QStringList({QStringLiteral("bytes=0-9")});
}

void TestMediaInput::prepareFetchesHeadAndTail()
{
    QFETCH(qint64, size);
    QFETCH(QStringList, ranges);
    auto input = NewInput();
    QSignalSpy prepared(input.get(), &TNetworkFileIO::sigPrepareFinished);
    QSignalSpy errors(input.get(), &TNetworkFileIO::sigShowErrorInfo);
    const QString url = Url(QStringLiteral("p.mp4"), size);
    input->PrepareData(url, QString(), m_dir->filePath(QStringLiteral("cache")), size);
    QCOMPARE(errors.size(), 0);
    // PrepareData blocks until it is done, so the signal has been counted by the time it returns.
    QCOMPARE(prepared.size(), 1);
    QCOMPARE(prepared[0].at(0).toString(), url);
    QCOMPARE(Ranges(QStringLiteral("p.mp4")), ranges);
    // The table is reached through its shared instance rather than the input. Preparing a media
    // leaves its first 1024 bytes there, or all of them if it is shorter.
    QCOMPARE(libplayer::TSignatureTable::Instance().GetData(), playertest::StandInMediaBytes(size, 9).left(1024));
    QCOMPARE(input->size(), size);
    // Fetching the tail must not move the reading position.
    QCOMPARE(input->position(), qint64(0));
}

void TestMediaInput::secondPreparationSendsNothing()
{
    const qint64 size = 5000000;
    const QString url = Url(QStringLiteral("again.mp4"), size);
    const QString cache = m_dir->filePath(QStringLiteral("cache"));
    // This input is a temporary and is destroyed at the end of the statement. What the second one
    // finds cannot come from the first object's memory.
    NewInput()->PrepareData(url, QString(), cache, size);
    QCOMPARE(Ranges(QStringLiteral("again.mp4")).size(), 2);
    auto input = NewInput();
    QSignalSpy prepared(input.get(), &TNetworkFileIO::sigPrepareFinished);
    input->PrepareData(url, QString(), cache, size);
    QCOMPARE(prepared.size(), 1);
    QCOMPARE(Ranges(QStringLiteral("again.mp4")).size(), 2);
    // The last five bytes lie in the tail block, which is cached already, so reading them adds no
    // request.
    QVERIFY(input->seek(size - 5));
    QCOMPARE(Read(*input, 5), playertest::StandInMediaBytes(size, 9).right(5));
    QCOMPARE(Ranges(QStringLiteral("again.mp4")).size(), 2);
}

void TestMediaInput::readsAndSeeks()
{
    // Blocks 0 to 2 are full and block 3 holds 100 bytes. Preparation fetches blocks 0 and 3 and
    // leaves 1 and 2 missing.
    const qint64 size = 3 * kBlock + 100;
    const QByteArray media = playertest::StandInMediaBytes(size, 9);
    auto input = NewInput();
    input->PrepareData(Url(QStringLiteral("rs.mp4"), size), QString(), m_dir->filePath(QStringLiteral("c")), size);
    QCOMPARE(Ranges(QStringLiteral("rs.mp4")).size(), 2);

    // A seek must land on an existing byte, so size itself is refused. Reading the last byte does
    // move the position there, as checked below.
    QVERIFY(!input->seek(size));
    QVERIFY(!input->seek(-1));
    QVERIFY(input->seek(size - 1));
    QCOMPARE(Read(*input, 1), media.right(1));
    QCOMPARE(input->position(), size);
    // Starts at a value that differs from both the expected 0 and the failure value -1, so the
    // check shows what read returned.
    qint64 result = -2;
    QCOMPARE(Read(*input, 10, &result), QByteArray());
    QCOMPARE(result, qint64(0));

    QVERIFY(input->seek(size - 100));
    // Asks for more than is left: the read is cut to the 100 bytes up to the end and does not
    // fail.
    QCOMPARE(Read(*input, 4096), media.right(100));
    QVERIFY(input->seek(100));
    QCOMPARE(Read(*input, 4096), media.mid(100, 4096));
    QCOMPARE(Ranges(QStringLiteral("rs.mp4")).size(), 2);

    // A read across into a block not yet cached fetches just that block.
    QVERIFY(input->seek(kBlock - 10));
    // Starting at 524278, ten bytes come from block 0 and ten from block 1. One call returns all
    // twenty, although block 1 has to be fetched first.
    QCOMPARE(Read(*input, 20), media.mid(int(kBlock - 10), 20));
    QCOMPARE(Ranges(QStringLiteral("rs.mp4")).last(), QStringLiteral("bytes=524288-1048575"));
    QCOMPARE(Ranges(QStringLiteral("rs.mp4")).size(), 3);
}

void TestMediaInput::silentServerGivesUpAfterThreeAttempts()
{
    auto input = NewInput();
    QSignalSpy prepared(input.get(), &TNetworkFileIO::sigPrepareFinished);
    QSignalSpy errors(input.get(), &TNetworkFileIO::sigShowErrorInfo);
    QElapsedTimer timer;
    timer.start();
    input->PrepareData(Url(QStringLiteral("silent.mp4"), 5000000, QStringLiteral("&stallAfter=0")), QString(),
                       m_dir->filePath(QStringLiteral("c")), 5000000);
    // Each attempt waits about 2 s, so three take about 6 s. The bound is a little lower to allow
    // for timer tolerance.
    QVERIFY(timer.elapsed() >= 5500);
    const QString head = QStringLiteral("bytes=0-524287");
    // The same head block is asked for three times. The tail is not requested once the head has
    // failed.
    QCOMPARE(Ranges(QStringLiteral("silent.mp4")), QStringList({head, head, head}));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].at(0).toString(), QStringLiteral("network error or the file is missing"));
    QCOMPARE(prepared.size(), 0);
    // Given up: reads fail at once and nothing more is asked of the server.
    qint64 result = 0;
    Read(*input, 100, &result);
    QCOMPARE(result, qint64(-1));
    QTest::qWait(200);
    QCOMPARE(Ranges(QStringLiteral("silent.mp4")).size(), 3);
}

void TestMediaInput::refusedPieceIsAFailedAttempt()
{
    // The server sends a whole media larger than the one announced: the record refuses it.
    auto input = NewInput();
    QSignalSpy errors(input.get(), &TNetworkFileIO::sigShowErrorInfo);
    // The address makes the server hold 30000 bytes while 20000 are announced, and ignoreRange
    // makes it send them all. The three requests show that a refused answer is retried just like a
    // silent one.
    input->PrepareData(Url(QStringLiteral("big.mp4"), 30000, QStringLiteral("&ignoreRange=1")), QString(),
                       m_dir->filePath(QStringLiteral("c")), 20000);
    QCOMPARE(Ranges(QStringLiteral("big.mp4")).size(), 3);
    QCOMPARE(errors.size(), 1);
}

void TestMediaInput::lateResultOfAnAbandonedAttemptIsNotWritten()
{
    // The first answer comes after the attempt's 2 s; the second attempt's bytes are the ones kept.
    const qint64 size = 3000;
    // Only the first request is held back, by 2600 ms. It is given up after 2 s, and the second is
    // answered without delay.
    QVERIFY(m_fake.AddRule(R"({"path": "/media/late.mp4", "delayMs": 2600, "times": 1})"));
    const QString cache = m_dir->filePath(QStringLiteral("c"));
    auto input = NewInput();
    QSignalSpy prepared(input.get(), &TNetworkFileIO::sigPrepareFinished);
    input->PrepareData(Url(QStringLiteral("late.mp4"), size), QString(), cache, size);
    QCOMPARE(prepared.size(), 1);
    QCOMPARE(Ranges(QStringLiteral("late.mp4")),
             QStringList({QStringLiteral("bytes=0-2999"), QStringLiteral("bytes=0-2999")}));
    // The late answer is due about 0.6 s after the second attempt began. Waiting 800 ms lets it
    // arrive before the file is checked.
    QTest::qWait(800);
    QCOMPARE(QFileInfo(cache).size(), size);
    QVERIFY(input->seek(0));
    QCOMPARE(Read(*input, size), playertest::StandInMediaBytes(size, 9));
}

void TestMediaInput::stopOrCancelEndABlockedRead_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("stop") << false;
    QTest::newRow("engine's cancel") << true;
}

void TestMediaInput::stopOrCancelEndABlockedRead()
{
    QFETCH(bool, cancel);
    const qint64 size = 5000000;
    auto input = NewInput();
    // The two preparation requests are answered, every later one stalls.
    input->PrepareData(Url(QStringLiteral("b.mp4"), size, QStringLiteral("&stallAfter=2")), QString(),
                       m_dir->filePath(QStringLiteral("c")), size);
    // Block 3 is neither the head nor the tail, block 9, so reading it needs a third request,
    // which is the first to stall.
    QVERIFY(input->seek(3 * kBlock));
    // Written by the reader thread and read by this one, hence atomic.
    std::atomic<qint64> result{-2};
    std::atomic<qint64> elapsed{0};
    // The read blocks its caller, so it runs on a thread of its own while this one is free to end
    // it.
    std::thread reader([&]() {
        QElapsedTimer timer;
        timer.start();
        char buffer[100];
        result = input->read(buffer, sizeof buffer);
        elapsed = timer.elapsed();
    });
    // Waits until the request has reached the server. Stopping earlier could come before the read
    // had begun to wait.
    QTRY_COMPARE(Ranges(QStringLiteral("b.mp4")).size(), 3);
    if (cancel)
        input->cancelRead();
    else
        input->Stop();
    reader.join();
    QCOMPARE(result.load(), qint64(-1));
    // Below the 2 s of a single attempt, so a read that merely timed out would not pass.
    QVERIFY2(elapsed < 1500, qPrintable(QString::number(elapsed)));
    // The ended read must not try again: the count stays at the two preparation requests and the
    // stalled one.
    QCOMPARE(Ranges(QStringLiteral("b.mp4")).size(), 3);
}

void TestMediaInput::localFile()
{
    const QByteArray media = playertest::StandInMediaBytes(5000, 3);
    const QString path = m_dir->filePath(QStringLiteral("song.mp3"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(media) == media.size());
    file.close();
    TLocalFileIO input;
    QSignalSpy prepared(&input, &TLocalFileIO::sigPrepareFinished);
    input.PrepareData(path, QString());
    QCOMPARE(prepared.size(), 1);
    QVERIFY(input.IsOpen());
    QCOMPARE(input.size(), qint64(5000));
    char buffer[64];
    QVERIFY(input.seek(4990));
    // Ten bytes remain after 4990 of 5000, so a read of 64 returns 10. The next one returns 0 for
    // the end.
    QCOMPARE(input.read(buffer, sizeof buffer), qint64(10));
    QCOMPARE(QByteArray(buffer, 10), media.right(10));
    QCOMPARE(input.read(buffer, sizeof buffer), qint64(0));
    QCOMPARE(input.position(), qint64(5000));
    input.Stop();
    QVERIFY(!input.IsOpen());
    // A closed file answers -1, unlike the 0 of an open file at its end.
    QCOMPARE(input.read(buffer, sizeof buffer), qint64(-1));
}

void TestMediaInput::missingLocalFileShowsAnError()
{
    TLocalFileIO input;
    QSignalSpy prepared(&input, &TLocalFileIO::sigPrepareFinished);
    QSignalSpy errors(&input, &TLocalFileIO::sigShowErrorInfo);
    input.PrepareData(m_dir->filePath(QStringLiteral("missing.mp3")), QString());
    QCOMPARE(prepared.size(), 0);
    QCOMPARE(errors.size(), 1);
    // The same words as for a network media that cannot be fetched.
    QCOMPARE(errors[0].at(0).toString(), QStringLiteral("network error or the file is missing"));
    QVERIFY(!input.IsOpen());
}

// No widget is used here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestMediaInput)
#include "TestMediaInput.moc"
