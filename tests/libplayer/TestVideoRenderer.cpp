// Video through the playback facade: a test pattern made by ffmpeg, drawn by the software
// renderer offscreen, from a local file and from the HTTP stand-in.
#include "libplayer/TDownloadManager.h"
#include "libplayer/TLocalFileIO.h"
#include "libplayer/TNetworkFileIO.h"
#include "libplayer/av/AVPlayer.h"
#include "libplayer/av/VideoRenderer.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/libplayer/PlayerTestSupport.h"

#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using AV::AVPlayer;
using AV::VideoRenderer;

namespace {

// Upper limit in milliseconds for one wait. The QTRY macros return as soon as their condition
// holds, so the 20 seconds are spent only by a failing run.
constexpr int kPlayMs = 20000;

// Whether a picture shows something: many colours, and not black.
bool ShowsAPicture(const QImage& image)
{
    // One pixel in every 4x4 block is sampled, so a 160x120 image costs 40 * 30 = 1200 samples.
    QSet<QRgb> colours;
    qint64 brightness = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            const QRgb pixel = image.pixel(x, y);
            colours.insert(pixel);
            brightness += qGray(pixel);
        }
    }
    // Rounding up matches the number of loop steps: a width of 10 visits x = 0, 4 and 8, and (10 +
    // 3) / 4 is 3.
    const qint64 samples = qint64((image.width() + 3) / 4) * ((image.height() + 3) / 4);
    // Both tests are needed: a flat bright fill fails the colour count and dark noise fails the
    // mean grey level. An empty image has no colours and is rejected before the division.
    return colours.size() > 16 && samples > 0 && brightness / samples > 20;
}

int EndOfMediaCount(const QSignalSpy& spy)
{
    // A spy entry holds the arguments of one emission, and the status is the first of them.
    int count = 0;
    for (const QList<QVariant>& args : spy)
        count += args.at(0).value<AV::MediaStatus>() == AV::EndOfMedia ? 1 : 0;
    return count;
}

} // namespace

class TestVideoRenderer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void onlyTheWidgetRendererExists();
    void localVideoShowsThePattern();
    void networkVideoShowsThePattern();
    void destroyWhilePlaying_data();
    void destroyWhilePlaying();

private:
    QString MakeClip(const QString& name, const QStringList& options)
    {
        return playertest::MakeClip(m_dir.filePath(name), options);
    }
    void ExpectPatternAndEnd(AVPlayer& player, VideoRenderer& renderer, qint64 seekTo);

    QTemporaryDir m_dir;
    // Path of the two-second clip, made once in initTestCase() and shared by the tests that play a
    // local file.
    QString m_small;
};

void TestVideoRenderer::initTestCase()
{
    // Qt Test runs this slot before the tests, so the variable is set before the first AVPlayer of
    // the run exists.
    qputenv("TAVELO_TEST_AUDIO_OUTPUT", "null");
    QVERIFY(m_dir.isValid());
    m_small = MakeClip(QStringLiteral("small.mp4"), {QStringLiteral("--video"), QStringLiteral("160x120"),
                                                     QStringLiteral("--seconds"), QStringLiteral("2")});
    // A failure here makes Qt Test skip the test functions, so they use m_small without checking
    // it again.
    QVERIFY(!m_small.isEmpty());
}

void TestVideoRenderer::onlyTheWidgetRendererExists()
{
    std::unique_ptr<VideoRenderer> renderer(VideoRenderer::create(AV::VideoRendererId_Widget));
    QVERIFY(renderer);
    // The renderer is its own widget, which is why the other tests can resize and grab it
    // directly.
    QCOMPARE(renderer->widget(), renderer.get());
    QVERIFY(!VideoRenderer::create(AV::VideoRendererId(99)));
}

// The caller has already set the renderer and the input. A failed check returns from this helper
// alone, so the calling test still runs its remaining lines. With seekTo 0 the clip plays through
// without a seek.
void TestVideoRenderer::ExpectPatternAndEnd(AVPlayer& player, VideoRenderer& renderer, qint64 seekTo)
{
    // Both spies are attached before play(), so an early signal is not lost.
    QSignalSpy started(&player, &AVPlayer::started);
    QSignalSpy statuses(&player, &AVPlayer::mediaStatusChanged);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, kPlayMs);
    // Polled because a picture need not be on the widget yet when started arrives. It comes before
    // the seek, so it covers playback from the beginning.
    QTRY_VERIFY_WITH_TIMEOUT(ShowsAPicture(renderer.grab().toImage()), kPlayMs);
    if (seekTo > 0)
        player.seek(seekTo);
    QTRY_COMPARE_WITH_TIMEOUT(EndOfMediaCount(statuses), 1, kPlayMs);
    // Neither the seek nor reaching the end may emit started a second time.
    QCOMPARE(started.size(), 1);
}

void TestVideoRenderer::localVideoShowsThePattern()
{
    // The player gets plain pointers to the input and the renderer. Locals are destroyed in
    // reverse order, so declaring the player last makes it go first.
    libplayer::TLocalFileIO input;
    input.PrepareData(m_small, QString());
    std::unique_ptr<VideoRenderer> renderer(VideoRenderer::create(AV::VideoRendererId_Widget));
    renderer->resize(160, 120);
    renderer->forcePreferredPixelFormat(true);
    AVPlayer player;
    player.setRenderer(renderer.get());
    player.setInput(&input);
    ExpectPatternAndEnd(player, *renderer, 0);
}

void TestVideoRenderer::networkVideoShowsThePattern()
{
    // Eight seconds at 2 Mbit/s come to about 2,000,000 bytes, above the 1,572,864 required below.
    const QString clip = MakeClip(QStringLiteral("large.mp4"),
                                  {QStringLiteral("--video"), QStringLiteral("320x240"), QStringLiteral("--seconds"),
                                   QStringLiteral("8"), QStringLiteral("--video-bitrate"), QStringLiteral("2M")});
    QVERIFY(!clip.isEmpty());
    const qint64 size = QFileInfo(clip).size();
    QVERIFY2(size > 3 * 524288, qPrintable(QString::number(size)));
    TFakeServices fake;
    QVERIFY(fake.Start({}));
    libplayer::TDownloadManager downloads;
    libplayer::TNetworkFileIO input;
    // The manager is handed over before PrepareData() and declared before the input, so it also
    // outlives it.
    input.SetDownloadManager(&downloads);
    QSignalSpy prepared(&input, &libplayer::TNetworkFileIO::sigPrepareFinished);
    // The server is told the clip's local path in the query. Percent-encoding keeps characters
    // such as '&' in that path from splitting it.
    input.PrepareData(fake.BaseUrl(QStringLiteral("media")) + QStringLiteral("/large.mp4?file=")
                          + QString::fromUtf8(QUrl::toPercentEncoding(clip)),
                      QString(), m_dir.filePath(QStringLiteral("large.cache")), size);
    // No event loop runs between the call and this check, so the signal has to be emitted inside
    // PrepareData().
    QCOMPARE(prepared.size(), 1);
    std::unique_ptr<VideoRenderer> renderer(VideoRenderer::create(AV::VideoRendererId_Widget));
    renderer->resize(320, 240);
    AVPlayer player;
    player.setRenderer(renderer.get());
    player.setInput(&input);
    // The seek lands near the end of the eight-second clip, so the middle need not be played.
    ExpectPatternAndEnd(player, *renderer, 7000);
    QVERIFY(fake.Requests(QStringLiteral("/media/large.mp4")).size() >= 3);
}

void TestVideoRenderer::destroyWhilePlaying_data()
{
    QTest::addColumn<bool>("rendererFirst");
    QTest::newRow("player first") << false;
    QTest::newRow("renderer first") << true;
}

void TestVideoRenderer::destroyWhilePlaying()
{
    QFETCH(bool, rendererFirst);
    libplayer::TLocalFileIO input;
    input.PrepareData(m_small, QString());
    auto renderer = std::unique_ptr<VideoRenderer>(VideoRenderer::create(AV::VideoRendererId_Widget));
    renderer->resize(160, 120);
    auto player = std::make_unique<AVPlayer>();
    QSignalSpy started(player.get(), &AVPlayer::started);
    player->setRenderer(renderer.get());
    player->setInput(&input);
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, kPlayMs);
    // Lets playback run a little, so that destruction meets a player at work.
    QTest::qWait(100);
    // Started after the waits above, so it measures teardown, plus the 100 ms pause in the
    // "renderer first" row.
    QElapsedTimer timer;
    timer.start();
    if (rendererFirst) {
        renderer.reset();
        // The player has to drop its pointer when the renderer dies. The pause that follows lets
        // it run on without one.
        QCOMPARE(player->renderer(), nullptr);
        QTest::qWait(100);
    }
    player.reset();
    // Does nothing in the "renderer first" row, where the pointer is already null.
    renderer.reset();
    QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_MAIN(TestVideoRenderer)
#include "TestVideoRenderer.moc"
