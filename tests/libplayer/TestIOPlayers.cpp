// The local and the network IO player on the playback facade, with clips made by ffmpeg, the
// loopback HTTP stand-in and null audio.
#include "libplayer/TLocalFileIO.h"
#include "libplayer/TLocalPlayer.h"
#include "libplayer/TMediaIO.h"
#include "libplayer/TNetworkFileIO.h"
#include "libplayer/TNetworkPlayer.h"
#include "libplayer/av/AVPlayer.h"
#include "libplayer/av/AudioOutput.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/libplayer/PlayerTestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using libplayer::TIOPlayer;

namespace {

constexpr int kPlayMs = 20000;

// One signal carries every kind of status, so the spy's own count would mix them. The status is
// taken from the first argument of each recorded emission and compared.
int Count(const QSignalSpy& spy, AV::MediaStatus status)
{
    int count = 0;
    for (const QList<QVariant>& args : spy)
        count += args.at(0).value<AV::MediaStatus>() == status ? 1 : 0;
    return count;
}

// Keeps the order of the recorded requests. A request without a range header adds an empty string,
// so the list still has one entry per request.
QStringList Ranges(const TFakeServices& fake, const QString& path)
{
    QStringList ranges;
    for (const QJsonValue& request : fake.Requests(path))
        ranges
            << request.toObject().value(QStringLiteral("headers")).toObject().value(QStringLiteral("range")).toString();
    return ranges;
}

} // namespace

class TestIOPlayers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void localPlaysToTheEndAndAgainFromTheStart();
    void volumeAndMuteReachTheEngine();
    void sizeZeroProbesFirst_data();
    void sizeZeroProbesFirst();
    void ofTwoQuickPlaysOnlyTheSecondPlays();
    void failedProbeShowsTheError();
    void lengthPastTheFreeSpaceShowsNoSpace();
    void stopMidPlayEndsWithoutEndOfMedia();
    void stopAndReleaseDuringABlockedRead();

private:
    // The name is just the path under which the requests are recorded, while the file parameter
    // picks the clip that is served. It is percent-encoded because it holds a whole path. A query
    // that is not empty must end with '&', since "file=" follows it directly.
    QString Url(const TFakeServices& fake, const QString& name, const QString& query = QString()) const
    {
        return fake.BaseUrl(QStringLiteral("media")) + QLatin1Char('/') + name + QStringLiteral("?") + query
               + QStringLiteral("file=") + QString::fromUtf8(QUrl::toPercentEncoding(m_mp3));
    }

    // A fresh cache per play: a repeated test must not find its media cached.
    QString Cache(const QString& name) { return m_dir.filePath(name + QString::number(++m_caches)); }

    QTemporaryDir m_dir;
    // Appended to the cache name and never set back: asking for "one" twice gives, for example,
    // "one1" and then "one2".
    int m_caches = 0;
    QString m_mp3;
    QString m_long;
};

void TestIOPlayers::initTestCase()
{
    // Set before any engine is built, so it holds for every test.
    qputenv("TAVELO_TEST_AUDIO_OUTPUT", "null");
    QVERIFY(m_dir.isValid());
    m_mp3 = playertest::MakeClip(m_dir.filePath(QStringLiteral("one.mp3")),
                                 {QStringLiteral("--seconds"), QStringLiteral("1")});
    // An empty path means the clip was not made. Failing here keeps Qt Test from running the tests
    // that need it.
    QVERIFY(!m_mp3.isEmpty());
    // Dense enough that the engine reads past the first block at once.
    m_long = playertest::MakeClip(m_dir.filePath(QStringLiteral("long.mp4")),
                                  {QStringLiteral("--seconds"), QStringLiteral("8"), QStringLiteral("--video"),
                                   QStringLiteral("320x240"), QStringLiteral("--video-bitrate"),
                                   QStringLiteral("4000k")});
    QVERIFY(!m_long.isEmpty());
}

void TestIOPlayers::localPlaysToTheEndAndAgainFromTheStart()
{
    // Declared before the player and so destroyed after it, because the player is given a bare
    // pointer to the engine. The other tests keep the same order.
    AV::AVPlayer engine;
    libplayer::TLocalPlayer player(new libplayer::TLocalFileIO, &engine);
    QSignalSpy statuses(&player, &TIOPlayer::sigMediaStatusChanged);
    QSignalSpy loading(&player, &TIOPlayer::sigMediaIsLoading);
    QSignalSpy finished(&player, &TIOPlayer::sigLoadingFinished);
    QSignalSpy durations(&player, &TIOPlayer::sigDurationChanged);
    player.Play(m_mp3, QString(), QString(), 0);
    // Checked straight after Play, with no event loop run in between: a local file is loaded
    // within the call itself.
    QCOMPARE(loading.count(), 1);
    QCOMPARE(finished.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Count(statuses, AV::EndOfMedia), 1, kPlayMs);
    QVERIFY(durations.count() >= 1);
    // A play request after the end rewinds and plays again.
    player.OnPlayStateChanged(true);
    QCOMPARE(loading.count(), 2);
    // The spy has not been cleared, so the second ending brings the count to 2.
    QTRY_COMPARE_WITH_TIMEOUT(Count(statuses, AV::EndOfMedia), 2, kPlayMs);
    QCOMPARE(Count(statuses, AV::InvalidMedia), 0);
}

void TestIOPlayers::volumeAndMuteReachTheEngine()
{
    AV::AVPlayer engine;
    libplayer::TLocalPlayer player(new libplayer::TLocalFileIO, &engine);
    // The construction's -4.0 is ignored: the engine starts at unity.
    QCOMPARE(engine.audio()->volume(), 1.0);
    player.OnSetMediaVolume(0.5);
    // The player's scale is not the engine's: 0.5 asked of the player arrives as 2.0, where 1.0 is
    // unity.
    QCOMPARE(engine.audio()->volume(), 2.0);
    player.OnSetMediaMuteState(true);
    QVERIFY(engine.audio()->isMute());
    player.OnSetMediaMuteState(false);
    QVERIFY(!engine.audio()->isMute());
}

void TestIOPlayers::sizeZeroProbesFirst_data()
{
    QTest::addColumn<bool>("sizeGiven");
    QTest::newRow("size given") << true;
    QTest::newRow("size 0") << false;
}

void TestIOPlayers::sizeZeroProbesFirst()
{
    QFETCH(bool, sizeGiven);
    TFakeServices fake;
    QVERIFY(fake.Start({}));
    AV::AVPlayer engine;
    auto player = std::make_unique<libplayer::TNetworkPlayer>(new libplayer::TNetworkFileIO, &engine);
    QSignalSpy statuses(player.get(), &TIOPlayer::sigMediaStatusChanged);
    QSignalSpy errors(player.get(), &TIOPlayer::sigShowErrorInfo);
    const qint64 size = QFileInfo(m_mp3).size();
    // A size of 0 stands for a length the caller does not know. The player must then find it out
    // before it can ask for blocks.
    player->Play(Url(fake, QStringLiteral("one.mp3")), Cache(QStringLiteral("one")), QString(), sizeGiven ? size : 0);
    QTRY_COMPARE_WITH_TIMEOUT(Count(statuses, AV::EndOfMedia), 1, kPlayMs);
    QVERIFY(errors.isEmpty());
    const QStringList ranges = Ranges(fake, QStringLiteral("/media/one.mp3"));
    QVERIFY(!ranges.isEmpty());
    // The range "bytes=0-0" is a request for a single byte, whose answer can carry the full length
    // in its Content-Range header. It must come first when the size is 0 and must not come first
    // when the size is given.
    QCOMPARE(ranges.first() == QStringLiteral("bytes=0-0"), !sizeGiven);
    QCOMPARE(ranges.count(QStringLiteral("bytes=0-0")), sizeGiven ? 0 : 1);
}

void TestIOPlayers::ofTwoQuickPlaysOnlyTheSecondPlays()
{
    TFakeServices fake;
    QVERIFY(fake.Start({}));
    AV::AVPlayer engine;
    libplayer::TNetworkPlayer player(new libplayer::TNetworkFileIO, &engine);
    QSignalSpy statuses(&player, &TIOPlayer::sigMediaStatusChanged);
    QSignalSpy finished(&player, &TIOPlayer::sigLoadingFinished);
    const qint64 size = QFileInfo(m_mp3).size();
    player.Play(Url(fake, QStringLiteral("first.mp3")), Cache(QStringLiteral("first")), QString(), size);
    // Called before the event loop has run again, so the first play is replaced while still at its
    // start.
    player.Play(Url(fake, QStringLiteral("second.mp3")), Cache(QStringLiteral("second")), QString(), size);
    QTRY_COMPARE_WITH_TIMEOUT(Count(statuses, AV::EndOfMedia), 1, kPlayMs);
    // The replaced play must not report a finished load of its own, so there is one signal for two
    // calls.
    QCOMPARE(finished.count(), 1);
    // Leaves time for a late ending of the first clip, which would raise the count to 2.
    QTest::qWait(200);
    QCOMPARE(Count(statuses, AV::EndOfMedia), 1);
    QVERIFY(!fake.Requests(QStringLiteral("/media/second.mp3")).isEmpty());
}

void TestIOPlayers::failedProbeShowsTheError()
{
    TFakeServices fake;
    QVERIFY(fake.Start({}));
    AV::AVPlayer engine;
    libplayer::TNetworkPlayer player(new libplayer::TNetworkFileIO, &engine);
    QSignalSpy errors(&player, &TIOPlayer::sigShowErrorInfo);
    QSignalSpy finished(&player, &TIOPlayer::sigLoadingFinished);
    const QString missing = fake.BaseUrl(QStringLiteral("media")) + QStringLiteral("/gone.mp3?file=")
                            + QString::fromUtf8(
                                QUrl::toPercentEncoding(m_dir.filePath(QStringLiteral("nothing-here.mp3"))));
    // The size of 0 forces the probe, and the file named in the address does not exist, so it is
    // the probe that fails.
    player.Play(missing, Cache(QStringLiteral("gone")), QString(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kPlayMs);
    QCOMPARE(errors.at(0).at(0).toString(), libplayer::TMediaIO::MissingMediaText());
    QCOMPARE(finished.count(), 0);
}

// A length the cache's drive cannot hold ends before the first block is asked for.
void TestIOPlayers::lengthPastTheFreeSpaceShowsNoSpace()
{
    TFakeServices fake;
    QVERIFY(fake.Start({}));
    AV::AVPlayer engine;
    libplayer::TNetworkPlayer player(new libplayer::TNetworkFileIO, &engine);
    QSignalSpy errors(&player, &TIOPlayer::sigShowErrorInfo);
    const QString cache = Cache(QStringLiteral("huge"));
    // 10^15 bytes are about 909 TiB, far more than a test machine's drive has free.
    player.Play(Url(fake, QStringLiteral("huge.mp3")), cache, QString(), qint64(1000000000000000));
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kPlayMs);
    QCOMPARE(errors.at(0).at(0).toString(), libplayer::TMediaIO::NoSpaceText());
    // A request sent late would still be recorded within this time, so the empty list below means
    // that none was made.
    QTest::qWait(100);
    QVERIFY(fake.Requests(QStringLiteral("/media/huge.mp3")).isEmpty());
    QVERIFY(!QFileInfo::exists(cache));
}

void TestIOPlayers::stopMidPlayEndsWithoutEndOfMedia()
{
    TFakeServices fake;
    QVERIFY(fake.Start({}));
    AV::AVPlayer engine;
    libplayer::TNetworkPlayer player(new libplayer::TNetworkFileIO, &engine);
    QSignalSpy statuses(&player, &TIOPlayer::sigMediaStatusChanged);
    QSignalSpy started(&player, &TIOPlayer::sigStarted);
    // Built by hand because Url() serves the short clip. The eight seconds of this one leave time
    // to stop it midway.
    const QString url = fake.BaseUrl(QStringLiteral("media")) + QStringLiteral("/long.mp4?file=")
                        + QString::fromUtf8(QUrl::toPercentEncoding(m_long));
    player.Play(url, Cache(QStringLiteral("long")), QString(), QFileInfo(m_long).size());
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kPlayMs);
    player.Stop();
    // The engine must have stopped by the time Stop returns, without help from the event loop.
    QVERIFY(!engine.isPlaying());
    // Lets statuses that were already queued arrive before they are counted.
    QTest::qWait(300);
    QCOMPARE(Count(statuses, AV::EndOfMedia), 0);
}

void TestIOPlayers::stopAndReleaseDuringABlockedRead()
{
    TFakeServices fake;
    QVERIFY(fake.Start({}));
    // Engine and player are held by pointers so that their release can be timed inside the test.
    auto engine = std::make_unique<AV::AVPlayer>();
    auto player = std::make_unique<libplayer::TNetworkPlayer>(new libplayer::TNetworkFileIO, engine.get());
    QSignalSpy statuses(player.get(), &TIOPlayer::sigMediaStatusChanged);
    // Head and tail are answered, every later range stalls: the engine's next read blocks.
    const QString url = fake.BaseUrl(QStringLiteral("media")) + QStringLiteral("/stall.mp4?stallAfter=2&file=")
                        + QString::fromUtf8(QUrl::toPercentEncoding(m_long));
    player->Play(url, Cache(QStringLiteral("stall")), QString(), QFileInfo(m_long).size());
    // The third request is the first one to stall. Seeing it means that a read is waiting for
    // bytes that will not come.
    QTRY_VERIFY_WITH_TIMEOUT(fake.Requests(QStringLiteral("/media/stall.mp4")).size() >= 3, kPlayMs);
    QElapsedTimer timer;
    timer.start();
    player->Stop();
    // Stop has to break the wait. Sitting it out would take the full kWaitSeconds and fail here.
    QVERIFY2(timer.elapsed() < libplayer::TNetworkFileIO::kWaitSeconds * 1000,
             qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(Count(statuses, AV::EndOfMedia), 0);
    // Again, released this time while the read waits.
    player->Play(url, Cache(QStringLiteral("stall")), QString(), QFileInfo(m_long).size());
    QTest::qWait(300);
    timer.restart();
    // The player goes first, while the engine it points to still exists. Both releases count
    // towards the time limit.
    player.reset();
    engine.reset();
    QVERIFY2(timer.elapsed() < libplayer::TNetworkFileIO::kWaitSeconds * 1000,
             qPrintable(QString::number(timer.elapsed())));
}

QTEST_MAIN(TestIOPlayers)
#include "TestIOPlayers.moc"
