// The playback facade end to end at engine level: clips made by ffmpeg, read through the media
// inputs, played with null audio.
#include "libplayer/TDownloadManager.h"
#include "libplayer/TLocalFileIO.h"
#include "libplayer/TNetworkFileIO.h"
#include "libplayer/av/AVPlayer.h"
#include "libplayer/av/AudioOutput.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/libplayer/PlayerTestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

using AV::AVPlayer;

namespace {

// Upper bound in milliseconds for a playback wait; the QTRY macros return as soon as their
// condition holds, so a large value costs nothing in a passing run.
constexpr int kPlayMs = 20000;

// An input over bytes in memory that fails after a number of bytes, or blocks there until the
// engine cancels.
class TScriptedInput : public AV::MediaIO
{
public:
    TScriptedInput(const QByteArray& bytes, qint64 failAt, bool block)
        : m_bytes(bytes), m_failAt(failAt), m_block(block)
    {
    }
    // Called here, not left to the base destructor, because the lock and the condition variable of
    // this class still exist while this body runs.
    ~TScriptedInput() override { closeGate(); }

    QString name() const override { return QStringLiteral("scripted"); }
    bool isSeekable() const override { return true; }
    qint64 read(char* data, qint64 maxSize) override
    {
        const qint64 pos = m_position;
        // Reads short of m_failAt are served normally, so the failure comes at an exact byte. At
        // the plain end of the bytes the count below is 0, which keeps the end of data apart from
        // the -1 of a failure.
        if (pos >= m_failAt) {
            if (m_block) {
                std::unique_lock<std::mutex> lock(m_lock);
                // Raised before the wait, so a test that sees it knows a read has reached the
                // blocking point.
                blocked = true;
                // The predicate also covers a cancel that came before the wait. m_cancelled is not
                // reset, so once cancelled, later reads at this point fail at once.
                m_wake.wait(lock, [this]() { return m_cancelled; });
            }
            return -1;
        }
        // The smallest of the caller's room, the distance to the failure and the bytes left. With
        // 1000 bytes, m_failAt 500, position 400 and room for 4096, it returns 100, and the next
        // read fails.
        const qint64 count = std::min({maxSize, m_failAt - pos, qint64(m_bytes.size()) - pos});
        memcpy(data, m_bytes.constData() + pos, size_t(count));
        m_position = pos + count;
        return count;
    }
    // The offset counts from the start; the second argument is ignored. An offset equal to the
    // size is accepted, and a read there returns 0 if m_failAt lies further on.
    bool seek(qint64 offset, int) override
    {
        if (offset < 0 || offset > m_bytes.size())
            return false;
        m_position = offset;
        return true;
    }
    qint64 position() const override { return m_position; }
    qint64 size() const override { return m_bytes.size(); }
    void cancelRead() override
    {
        // The flag changes under the lock, so a reader between its check and its sleep cannot miss
        // the wake-up.
        std::lock_guard<std::mutex> lock(m_lock);
        m_cancelled = true;
        m_wake.notify_all();
    }

    // Atomic because the test polls it without taking the lock.
    std::atomic<bool> blocked{false};

private:
    const QByteArray m_bytes;
    const qint64 m_failAt;
    const bool m_block;
    // Atomic because read(), seek() and position() use it without the lock.
    std::atomic<qint64> m_position{0};
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_cancelled = false;
};

// Counts the emissions whose first argument is this status. Tests compare the result with an exact
// number, so a status reported twice fails as well as one not reported.
int Count(const QSignalSpy& spy, AV::MediaStatus status)
{
    int count = 0;
    for (const QList<QVariant>& args : spy)
        count += args.at(0).value<AV::MediaStatus>() == status ? 1 : 0;
    return count;
}

// What a player went through, for the message of a failed wait.
QByteArray Story(const AVPlayer& player, const QSignalSpy& statuses)
{
    QStringList seen;
    // Statuses are listed as their enum numbers, in the order they were emitted.
    for (const QList<QVariant>& args : statuses)
        seen << QString::number(int(args.at(0).value<AV::MediaStatus>()));
    return QStringLiteral("playing %1, paused %2, at %3 ms, statuses %4")
        .arg(player.isPlaying())
        .arg(player.isPaused())
        .arg(player.position())
        .arg(seen.join(QLatin1Char(' ')))
        .toUtf8();
}
} // namespace

// Each test drives its own player. Shared between them are the temporary directory, the one-second
// clip and the environment variable that picks the audio output, which one test switches and puts
// back.
class TestAVPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void engineOptions_data();
    void engineOptions();
    void playsALocalClipToItsEnd();
    void pauseResumeSeekMuteVolume();
    void endComesAfterTheLastSample_data();
    void endComesAfterTheLastSample();
    void stopWhileTheOutputPlaysOutReportsNoEnd();
    void playsAnHttpClipWhileItDownloads();
    void serverFailingMidMediaEndsAsInvalidMedia();
    void invalidBytesEndAsInvalidMedia();
    void failingInputEndsAsInvalidMedia();
    void stopAndDestroyDuringABlockedRead_data();
    void stopAndDestroyDuringABlockedRead();

private:
    // Places the clip in the temporary directory, which is removed with the test object. Being no
    // slot, it is not run as a test.
    QString MakeClip(const QString& name, const QStringList& options)
    {
        return playertest::MakeClip(m_dir.filePath(name), options);
    }
    static qint64 ProbeDurationMs(const QString& path);

    QTemporaryDir m_dir;
    QString m_mp3;
};

void TestAVPlayer::initTestCase()
{
    // Set before the first player exists.
    qputenv("TAVELO_TEST_AUDIO_OUTPUT", "null");
    QVERIFY(m_dir.isValid());
    // A failed check here keeps Qt Test from running the test functions, so they can rely on
    // m_mp3.
    m_mp3 = MakeClip(QStringLiteral("one.mp3"), {QStringLiteral("--seconds"), QStringLiteral("1")});
    QVERIFY(!m_mp3.isEmpty());
}

// Asks ffprobe, independently of the engine, for the container's duration. It prints bare seconds,
// so 1.044898 becomes 1045 ms. If the run fails there is no number to parse and the result is 0.
qint64 TestAVPlayer::ProbeDurationMs(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(30000);
    return qRound64(probe.readAllStandardOutput().trimmed().toDouble() * 1000.0);
}

// Options the engine keeps for every media: frame threads delay each start, so they stay few.
void TestAVPlayer::engineOptions_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<double>("value");
    QTest::newRow("decoder threads") << QByteArray("vd-lavc-threads") << 4.0;
    QTest::newRow("volume limit") << QByteArray("volume-max") << 400.0;
}

void TestAVPlayer::engineOptions()
{
    QFETCH(QByteArray, name);
    QFETCH(double, value);
    // No input is set, so the options must already hold before a media is loaded.
    AVPlayer player;
    QCOMPARE(player.engineNumber(name.constData()), value);
}

void TestAVPlayer::playsALocalClipToItsEnd()
{
    // Declared before the player, so it is destroyed after it: the player keeps a pointer to the
    // input. The other tests keep this order too.
    libplayer::TLocalFileIO input;
    input.PrepareData(m_mp3, QString());
    AVPlayer player;
    QSignalSpy started(&player, &AVPlayer::started);
    QSignalSpy durations(&player, &AVPlayer::durationChanged);
    QSignalSpy positions(&player, &AVPlayer::positionChanged);
    QSignalSpy statuses(&player, &AVPlayer::mediaStatusChanged);
    // Codes for the order of signals: 1 started, 2 duration, 3 a run of positions, 4 end of media.
    QList<int> order;
    connect(&player, &AVPlayer::started, this, [&]() { order << 1; });
    connect(&player, &AVPlayer::durationChanged, this, [&]() { order << 2; });
    connect(&player, &AVPlayer::positionChanged, this, [&]() {
        // Neighbouring positions collapse into one 3, so 1 2 3 3 3 4 is stored as 1 2 3 4 however
        // many updates arrive. A position after the end would add another 3 and fail the
        // comparison.
        if (order.isEmpty() || order.last() != 3)
            order << 3;
    });
    connect(&player, &AVPlayer::mediaStatusChanged, this, [&](AV::MediaStatus status) {
        if (status == AV::EndOfMedia)
            order << 4;
    });
    player.setInput(&input);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(Count(statuses, AV::EndOfMedia), 1, kPlayMs);
    // Gives a second end or a late position time to arrive before the counts are checked.
    QTest::qWait(200);
    QCOMPARE(started.size(), 1);
    QCOMPARE(durations.size(), 1);
    QVERIFY(qAbs(durations[0].at(0).toLongLong() - ProbeDurationMs(m_mp3)) <= 50);
    QVERIFY(positions.size() >= 2);
    // Positions must grow strictly; a repeated value fails like a step back.
    for (int i = 1; i < positions.size(); ++i)
        QVERIFY(positions[i].at(0).toLongLong() > positions[i - 1].at(0).toLongLong());
    QCOMPARE(order, QList<int>({1, 2, 3, 4}));
    QCOMPARE(Count(statuses, AV::InvalidMedia), 0);
    QVERIFY(!player.isPlaying());
}

void TestAVPlayer::endComesAfterTheLastSample_data()
{
    QTest::addColumn<QString>("seconds");
    QTest::newRow("2 s") << QStringLiteral("2");
    QTest::newRow("5 s") << QStringLiteral("5");
}

// The null output plays in real time behind a buffer, as a sound card does: the engine is done
// with a media while the output still holds its last part. The end is not reported before all of
// it could have been heard: never sooner after Play than the media lasts (load only adds to that).
// A WAV file output then holds every sample.
void TestAVPlayer::endComesAfterTheLastSample()
{
    QFETCH(QString, seconds);
    const QString clip = MakeClip(QStringLiteral("end%1.mp3").arg(seconds), {QStringLiteral("--seconds"), seconds});
    QVERIFY(!clip.isEmpty());
    const qint64 length = ProbeDurationMs(clip);
    {
        libplayer::TLocalFileIO input;
        input.PrepareData(clip, QString());
        AVPlayer player;
        QSignalSpy statuses(&player, &AVPlayer::mediaStatusChanged);
        QElapsedTimer sincePlay;
        qint64 endedAfter = -1;
        // The time is taken inside the signal handler because the wait below polls at intervals
        // and would add its own delay, which could hide an end that came too early.
        connect(&player, &AVPlayer::mediaStatusChanged, this, [&](AV::MediaStatus status) {
            if (status == AV::EndOfMedia)
                endedAfter = sincePlay.elapsed();
        });
        player.setInput(&input);
        // Started just before play(), so loading is part of the measured time.
        sincePlay.start();
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(Count(statuses, AV::EndOfMedia), 1, kPlayMs + int(length));
        // Allows 20 ms for timer and rounding differences: for a length of 2000 ms, an end at 1980
        // ms passes and one at 1979 ms fails.
        QVERIFY2(endedAfter + 20 >= length, qPrintable(QStringLiteral("%1 ms < %2 ms").arg(endedAfter).arg(length)));
    }
    const QString wav = m_dir.filePath(QStringLiteral("end%1.wav").arg(seconds));
    // Changed between the two scopes, when the first player is gone and the second is not yet
    // made.
    qputenv("TAVELO_TEST_AUDIO_OUTPUT", QByteArray("pcm:") + QFile::encodeName(wav));
    {
        // This scope destroys the player before the WAV file is probed.
        libplayer::TLocalFileIO input;
        input.PrepareData(clip, QString());
        AVPlayer player;
        QSignalSpy statuses(&player, &AVPlayer::mediaStatusChanged);
        player.setInput(&input);
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(Count(statuses, AV::EndOfMedia), 1, kPlayMs + int(length));
    }
    // Puts back the value from initTestCase() for the tests that follow.
    qputenv("TAVELO_TEST_AUDIO_OUTPUT", "null");
    // The clip is written as 44.1 kHz stereo; its WAV copy holds no less than the clip's length.
    QVERIFY(qAbs(ProbeDurationMs(wav) - length) <= 60);
}

// A stop while the output still plays the last part reports no end, and the next media plays.
void TestAVPlayer::stopWhileTheOutputPlaysOutReportsNoEnd()
{
    libplayer::TLocalFileIO input;
    input.PrepareData(m_mp3, QString());
    AVPlayer player;
    QSignalSpy statuses(&player, &AVPlayer::mediaStatusChanged);
    QSignalSpy stopped(&player, &AVPlayer::stopped);
    player.setInput(&input);
    player.play();
    // Checked between single passes of the loop: the engine's end and the output's come apart
    // by what the output holds (some hundred ms), so no pass takes both.
    QElapsedTimer waited;
    waited.start();
    // isPlaying() turns false when the engine is done, while the end of media is still held back
    // for the output. Each pass handles one batch of events, so the loop can stop inside that gap;
    // a QTRY wait could run past it.
    while (player.isPlaying() && waited.elapsed() < kPlayMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QVERIFY(!player.isPlaying());
    QCOMPARE(Count(statuses, AV::EndOfMedia), 0);
    // Called inside the gap: it must emit stopped once and drop the end that is still pending.
    player.stop();
    QCOMPARE(stopped.size(), 1);
    // Longer than the output's buffered part, so an end that was not dropped would show up here.
    QTest::qWait(600);
    QCOMPARE(Count(statuses, AV::EndOfMedia), 0);
    // The first run read the input to its end, so it is rewound before the same player plays it
    // again without a new setInput().
    input.seek(0, 0);
    player.play();
    // The spy has counted since the first play, so a total of 1 means that only the second run
    // reported an end.
    QTRY_COMPARE_WITH_TIMEOUT(Count(statuses, AV::EndOfMedia), 1, kPlayMs);
}

void TestAVPlayer::pauseResumeSeekMuteVolume()
{
    const QString clip = MakeClip(QStringLiteral("long.mp3"), {QStringLiteral("--seconds"), QStringLiteral("4")});
    QVERIFY(!clip.isEmpty());
    libplayer::TLocalFileIO input;
    input.PrepareData(clip, QString());
    AVPlayer player;
    QSignalSpy started(&player, &AVPlayer::started);
    QSignalSpy statuses(&player, &AVPlayer::mediaStatusChanged);
    player.setInput(&input);
    // Set without waiting, so the engine's value follows soon after.
    player.audio()->setVolume(2.0);
    // The facade takes a factor and the engine a percentage: 2.0 becomes 200, within the limit of
    // 400 that engineOptions() checks.
    QTRY_COMPARE(player.engineNumber("volume"), 200.0);
    // A negative volume is ignored, not clamped to 0: both the facade and the engine keep the
    // earlier value.
    player.audio()->setVolume(-4.0);
    QCOMPARE(player.audio()->volume(), 2.0);
    // Volume changes reach the engine with a delay, so a wrong one gets time to arrive before the
    // check.
    QTest::qWait(50);
    QCOMPARE(player.engineNumber("volume"), 200.0);
    player.audio()->setMute(true);
    QCOMPARE(player.audio()->isMute(), true);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, kPlayMs);
    player.pause(true);
    QVERIFY(player.isPaused());
    // Lets the position settle after the pause before it is taken as the reference.
    QTest::qWait(300);
    const qint64 pausedAt = player.position();
    QTest::qWait(400);
    // Playback that had not paused would have moved on by about 400 ms.
    QVERIFY(qAbs(player.position() - pausedAt) < 100);
    // The seek is made while paused, and the position must follow without a resume.
    player.seek(3000);
    QTRY_VERIFY2_WITH_TIMEOUT(player.position() >= 2900, Story(player, statuses).constData(), kPlayMs);
    player.pause(false);
    QVERIFY(!player.isPaused());
    QTRY_COMPARE_WITH_TIMEOUT(Count(statuses, AV::EndOfMedia), 1, kPlayMs);
    // Pausing, seeking and resuming belong to one playback, so started is not emitted again.
    QCOMPARE(started.size(), 1);
}

void TestAVPlayer::playsAnHttpClipWhileItDownloads()
{
    // 100 s at 128 kbit/s: four blocks, of which the preparation fetches the first and the last.
    const QString clip = MakeClip(QStringLiteral("hundred.mp3"), {QStringLiteral("--seconds"), QStringLiteral("100")});
    QVERIFY(!clip.isEmpty());
    const qint64 size = QFileInfo(clip).size();
    // At 16000 bytes a second, 100 s make about 1600000 bytes, just over three blocks of 524288
    // (1572864), so the fourth block is a short tail.
    QVERIFY(size > 3 * 524288);
    TFakeServices fake;
    QVERIFY(fake.Start({}));
    const QString url = fake.BaseUrl(QStringLiteral("media")) + QStringLiteral("/hundred.mp3?file=")
                        + QString::fromUtf8(QUrl::toPercentEncoding(clip));
    const QString cache = m_dir.filePath(QStringLiteral("hundred.cache"));
    // Declared before the input that holds a pointer to it, so it is destroyed later.
    libplayer::TDownloadManager downloads;
    libplayer::TNetworkFileIO input;
    input.SetDownloadManager(&downloads);
    QSignalSpy prepared(&input, &libplayer::TNetworkFileIO::sigPrepareFinished);
    input.PrepareData(url, QString(), cache, size);
    // Checked without running the event loop: the preparation must be finished when PrepareData()
    // returns.
    QCOMPARE(prepared.size(), 1);
    QCOMPARE(fake.Requests(QStringLiteral("/media/hundred.mp3")).size(), 2);

    AVPlayer player;
    QSignalSpy started(&player, &AVPlayer::started);
    QSignalSpy durations(&player, &AVPlayer::durationChanged);
    QSignalSpy statuses(&player, &AVPlayer::mediaStatusChanged);
    player.setInput(&input);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, kPlayMs);
    // 50 s lies near byte 800000, in the second block, which the preparation did not fetch.
    // Reaching it takes a third request while the clip is playing.
    player.seek(50000);
    QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 50000, kPlayMs);
    QTRY_VERIFY_WITH_TIMEOUT(fake.Requests(QStringLiteral("/media/hundred.mp3")).size() >= 3, kPlayMs);
    // 99 s lies near byte 1584000, in the last block, so the end comes soon without playing the
    // rest.
    player.seek(99000);
    QTRY_COMPARE_WITH_TIMEOUT(Count(statuses, AV::EndOfMedia), 1, kPlayMs);
    QCOMPARE(durations.size(), 1);
    QVERIFY(qAbs(durations[0].at(0).toLongLong() - ProbeDurationMs(clip)) <= 50);
    QCOMPARE(Count(statuses, AV::InvalidMedia), 0);
    input.Stop();

    // Every block in the cache is the media's own, as an independent reader of the record sees it.
    const QJsonObject decoded = playertest::DecodeRecord(cache, clip);
    // At least the first and last blocks and the one fetched for the seek. A failed decode gives
    // an empty object, whose array is empty too, so it fails here as well.
    QVERIFY(decoded.value(QStringLiteral("present")).toArray().size() >= 3);
}

void TestAVPlayer::serverFailingMidMediaEndsAsInvalidMedia()
{
    const QString clip = MakeClip(QStringLiteral("fail.mp3"), {QStringLiteral("--seconds"), QStringLiteral("100")});
    QVERIFY(!clip.isEmpty());
    const qint64 size = QFileInfo(clip).size();
    TFakeServices fake;
    QVERIFY(fake.Start({}));
    // The preparation's two requests are answered; every later one stalls.
    const QString url = fake.BaseUrl(QStringLiteral("media")) + QStringLiteral("/fail.mp3?stallAfter=2&file=")
                        + QString::fromUtf8(QUrl::toPercentEncoding(clip));
    libplayer::TDownloadManager downloads;
    libplayer::TNetworkFileIO input;
    input.SetDownloadManager(&downloads);
    QSignalSpy errors(&input, &libplayer::TNetworkFileIO::sigShowErrorInfo);
    input.PrepareData(url, QString(), m_dir.filePath(QStringLiteral("fail.cache")), size);
    AVPlayer player;
    QSignalSpy started(&player, &AVPlayer::started);
    QSignalSpy statuses(&player, &AVPlayer::mediaStatusChanged);
    player.setInput(&input);
    player.play();
    // The stalled requests do not hinder the start, as the prepared blocks are enough for it.
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, kPlayMs);
    // Needs a block from the middle of the clip, which was not prepared, so its request is one of
    // those that stall.
    player.seek(50000);
    QTRY_COMPARE_WITH_TIMEOUT(Count(statuses, AV::InvalidMedia), 1, kPlayMs);
    QCOMPARE(Count(statuses, AV::EndOfMedia), 0);
    // The player's status and the input's own error signal must each come exactly once.
    QCOMPARE(errors.size(), 1);
}

void TestAVPlayer::invalidBytesEndAsInvalidMedia()
{
    // The failure point of 1 << 30 is far beyond the 20000 bytes, so reads succeed and the content
    // alone makes the media invalid.
    TScriptedInput input(QByteArray(20000, 'x'), 1 << 30, false);
    AVPlayer player;
    QSignalSpy started(&player, &AVPlayer::started);
    QSignalSpy statuses(&player, &AVPlayer::mediaStatusChanged);
    player.setInput(&input);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(Count(statuses, AV::InvalidMedia), 1, kPlayMs);
    QCOMPARE(Count(statuses, AV::EndOfMedia), 0);
    // A media that cannot be opened must not be announced as started.
    QCOMPARE(started.size(), 0);
}

void TestAVPlayer::failingInputEndsAsInvalidMedia()
{
    QFile file(m_mp3);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The first half reads normally, so the engine has valid audio when the read fails. The player
    // must tell this failure from a clip that is merely short.
    TScriptedInput input(bytes, bytes.size() / 2, false);
    AVPlayer player;
    QSignalSpy statuses(&player, &AVPlayer::mediaStatusChanged);
    player.setInput(&input);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(Count(statuses, AV::InvalidMedia), 1, kPlayMs);
    // Leaves time for a wrong end of media to follow the error.
    QTest::qWait(200);
    QCOMPARE(Count(statuses, AV::EndOfMedia), 0);
}

void TestAVPlayer::stopAndDestroyDuringABlockedRead_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("stop") << false;
    QTest::newRow("destroy") << true;
}

void TestAVPlayer::stopAndDestroyDuringABlockedRead()
{
    QFETCH(bool, destroy);
    QFile file(m_mp3);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    TScriptedInput input(bytes, bytes.size() / 2, true);
    // On the heap, so that one data row can destroy the player in the middle of a read.
    auto player = std::make_unique<AVPlayer>();
    QSignalSpy statuses(player.get(), &AVPlayer::mediaStatusChanged);
    player->setInput(&input);
    player->play();
    // From here a read is known to be waiting, and only cancelRead() on the input can release it.
    QTRY_VERIFY_WITH_TIMEOUT(input.blocked, kPlayMs);
    QElapsedTimer timer;
    timer.start();
    if (destroy) {
        player.reset();
    } else {
        player->stop();
        QVERIFY(!player->isPlaying());
        QTest::qWait(200);
        QCOMPARE(Count(statuses, AV::EndOfMedia), 0);
        // A stop asked for by the host is neither an end nor an error, even though the cancelled
        // read returned -1.
        QCOMPARE(Count(statuses, AV::InvalidMedia), 0);
    }
    // Without the cancel the read would block for good; the limit also covers the 200 ms wait of
    // the stop row.
    QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
}

// Runs on a QCoreApplication, so no display is needed, while the waits still have an event loop
// for queued signals.
QTEST_GUILESS_MAIN(TestAVPlayer)
#include "TestAVPlayer.moc"
