// Player start benchmark: how long libplayer takes from the start of a media's preparation to
// its first playback restart, for a 1 s MP3 and a test-pattern video with a sine track (larger
// than three cache blocks), from the local file and from a loopback URL (cold cache, then warm),
// beside Debian's mpv player on the same files and URLs. The whole player object is timed too,
// from IMediaPlayer::Play to its engine's first playback restart, from the file and from the URL
// with the size given and with size 0 (the size asked for first), and a Play of the file while
// it plays already beside mpv's loadfile of it while it plays (for reference: what a next press
// during an item costs, the last media's teardown included).
//
// Like with like: mpv runs with the engine options libplayer sets (no configuration, scripts,
// ytdl, on-screen controller, default bindings or hardware decoding; no cache) and null audio and
// video outputs (libplayer: null audio, its software renderer drawing each frame on the GUI
// thread, which the engine waits for before it restarts playback). Each engine is made once
// before the runs, as one player serves a host's items: mpv's process start and our engine
// handle's creation are not counted. mpv is timed from writing loadfile to its JSON IPC socket to
// reading its playback-restart event; ours from the call to the started signal's delivery on the
// GUI thread (no polling). Before each start both engines have been stopped and left idle for
// the same time. The sides run in an order rotated every run.
//
// Prints min/median/max of each row; a run that times out counts as a failure and makes its row
// invalid. Exits non-zero when a row is invalid or a video row takes more than 1.1 times mpv's
// median.
//
// usage: player_start_bench [--runs N] (default 30)
#include "bench/BenchReport.h"
#include "libplayer/TDownloadManager.h"
#include "libplayer/TLocalFileIO.h"
#include "libplayer/TMediaPlayer.h"
#include "libplayer/TNetworkFileIO.h"
#include "libplayer/av/AVPlayer.h"
#include "libplayer/av/VideoRenderer.h"
#include "tests/fakes/TFakeServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kTimeoutMs = 20000;
// How long both engines stay idle after a stop before the next start.
constexpr int kSettleMs = 100;

struct TClip {
    QString name;
    QString path;
    bool video = false;
};

bool MakeClip(const QString& path, const QStringList& options)
{
    QProcess generator;
    generator.setProcessChannelMode(QProcess::ForwardedChannels);
    generator.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(TAVELO_SOURCE_PATH "/tests/fixtures/make_media.py"), path} + options);
    return generator.waitForFinished(120000) && generator.exitCode() == 0;
}

// Lets the event loop run for the settling time.
void Settle()
{
    QEventLoop loop;
    QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// The time from Start to the first Hit, taken when the signal is delivered; Wait runs the event
// loop until then or the time-out (-1).
class TStartWatch
{
public:
    void Start()
    {
        m_ms = -1;
        m_timer.start();
    }
    void Hit()
    {
        if (m_ms < 0 && m_timer.isValid())
            m_ms = double(m_timer.nsecsElapsed()) / 1e6;
        if (m_loop)
            m_loop->quit();
    }
    double Wait()
    {
        if (m_ms < 0) {
            QEventLoop loop;
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
            guard.start(kTimeoutMs);
            m_loop = &loop;
            loop.exec();
            m_loop = nullptr;
        }
        const double ms = m_ms;
        m_timer.invalidate();
        return ms;
    }

private:
    QElapsedTimer m_timer;
    QEventLoop* m_loop = nullptr;
    double m_ms = -1;
};

// libplayer: preparation start to the player's started signal. One player per clip kind serves
// every run, as one player serves a host's items; its video surface is shown (offscreen).
class TOurPlayer
{
public:
    explicit TOurPlayer(bool video)
    {
        if (video) {
            m_renderer.reset(AV::VideoRenderer::create(AV::VideoRendererId_Widget));
            m_renderer->resize(320, 240);
            m_renderer->show();
            m_player.setRenderer(m_renderer.get());
        }
        QObject::connect(&m_player, &AV::AVPlayer::started, [this]() { m_watch.Hit(); });
    }
    ~TOurPlayer() { m_player.setRenderer(nullptr); }

    double Time(const TClip& clip, const QString& url, const QString& cache)
    {
        std::unique_ptr<libplayer::TMediaIO> input;
        Settle();
        m_watch.Start();
        if (url.isEmpty()) {
            input = std::make_unique<libplayer::TLocalFileIO>();
            input->PrepareData(clip.path, QString());
        } else {
            auto network = std::make_unique<libplayer::TNetworkFileIO>();
            network->SetDownloadManager(&m_downloads);
            network->PrepareData(url, QString(), cache, QFileInfo(clip.path).size());
            input = std::move(network);
        }
        m_player.setInput(input.get());
        m_player.play();
        const double ms = m_watch.Wait();
        m_player.stop();
        input->Stop();
        return ms;
    }

private:
    libplayer::TDownloadManager m_downloads;
    std::unique_ptr<AV::VideoRenderer> m_renderer;
    AV::AVPlayer m_player;
    TStartWatch m_watch;
};

// The player object a host gets: IMediaPlayer::Play to its engine's first playback restart.
class TObjectPlayer
{
public:
    explicit TObjectPlayer(bool video)
    {
        m_host.resize(640, 360);
        m_player.reset(libplayer::TMediaPlayer::Create(&m_host, 0, video ? 1 : 0));
        m_host.show();
        QObject::connect(m_player->findChild<AV::AVPlayer*>(), &AV::AVPlayer::started, [this]() { m_watch.Hit(); });
    }
    ~TObjectPlayer() { m_player.reset(); }

    // playing: the same media has started already and plays on when the timed Play comes, as
    // when a pen's next press comes during an item.
    double Time(const QString& target, const QString& cache, qint64 size, bool playing = false)
    {
        m_player->Stop();
        Settle();
        if (playing) {
            m_watch.Start();
            m_player->Play(target, cache, QString(), 0, size);
            if (m_watch.Wait() < 0)
                return -1;
        }
        m_watch.Start();
        m_player->Play(target, cache, QString(), 0, size);
        const double ms = m_watch.Wait();
        m_player->Stop();
        return ms;
    }

private:
    QWidget m_host;
    std::unique_ptr<libplayer::TMediaPlayer> m_player;
    TStartWatch m_watch;
};

// Debian's mpv over its IPC socket, with the engine options libplayer sets: loadfile to the
// playback-restart event.
class TMpvReference
{
public:
    bool Start(const QString& socketPath)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("mpv"),
                        {QStringLiteral("--idle"), QStringLiteral("--no-config"), QStringLiteral("--no-terminal"),
                         QStringLiteral("--load-scripts=no"), QStringLiteral("--ytdl=no"), QStringLiteral("--osc=no"),
                         QStringLiteral("--input-default-bindings=no"), QStringLiteral("--input-vo-keyboard=no"),
                         QStringLiteral("--hwdec=no"), QStringLiteral("--access-references=no"),
                         QStringLiteral("--cache=no"), QStringLiteral("--ao=null"), QStringLiteral("--vo=null"),
                         QStringLiteral("--input-ipc-server=") + socketPath});
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            m_socket.connectToServer(socketPath);
            if (m_socket.waitForConnected(200))
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    ~TMpvReference()
    {
        m_socket.abort();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }
    // Stopped at once after its start, as ours is, so neither side plays on between runs;
    // playing: as for the player object.
    double Time(const QString& target, bool playing = false)
    {
        Send({QStringLiteral("stop")});
        Drain(kSettleMs);
        double ms = -1;
        if (!playing || Load(target) >= 0)
            ms = Load(target);
        Send({QStringLiteral("stop")});
        return ms;
    }

    double Load(const QString& target)
    {
        QElapsedTimer timer;
        timer.start();
        Send({QStringLiteral("loadfile"), target});
        while (timer.elapsed() < kTimeoutMs) {
            if (!m_socket.canReadLine() && !m_socket.waitForReadyRead(kTimeoutMs))
                break;
            while (m_socket.canReadLine()) {
                const QJsonObject event = QJsonDocument::fromJson(m_socket.readLine()).object();
                if (event.value(QStringLiteral("event")).toString() == QLatin1String("playback-restart"))
                    return double(timer.nsecsElapsed()) / 1e6;
            }
        }
        return -1;
    }

private:
    void Send(const QStringList& command)
    {
        const QJsonObject message{{QStringLiteral("command"), QJsonArray::fromStringList(command)}};
        m_socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
    }
    // Reads and drops what comes for ms.
    void Drain(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        for (qint64 left = ms; left > 0; left = ms - timer.elapsed()) {
            m_socket.waitForReadyRead(int(left));
            m_socket.readAll();
        }
    }

    QProcess m_process;
    QLocalSocket m_socket;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("TAVELO_TEST_AUDIO_OUTPUT", "null");
    QApplication app(argc, argv);
    const int runs = int(benchreport::NumberOption(argc, argv, "--runs", 30));
    QTemporaryDir dir;
    // The stand-in serves files below this folder only.
    qputenv("TAVELO_TEST_ROOT", dir.path().toUtf8());
    std::vector<TClip> clips = {{QStringLiteral("mp3 1 s"), dir.filePath(QStringLiteral("one.mp3")), false},
                                {QStringLiteral("video 8 s"), dir.filePath(QStringLiteral("pattern.mp4")), true}};
    if (!MakeClip(clips[0].path, {QStringLiteral("--seconds"), QStringLiteral("1")})
        || !MakeClip(clips[1].path, {QStringLiteral("--video"), QStringLiteral("320x240"), QStringLiteral("--seconds"),
                                     QStringLiteral("8"), QStringLiteral("--video-bitrate"), QStringLiteral("2M")})) {
        std::fprintf(stderr, "player_start_bench: the clips could not be made (ffmpeg)\n");
        benchreport::TReport report("player_start_bench");
        report.Invalid("playback start", "the clips could not be made (ffmpeg)");
        return report.Finish();
    }
    TFakeServices server;
    TMpvReference mpv;
    if (!server.Start({}) || !mpv.Start(dir.filePath(QStringLiteral("mpv.socket")))) {
        std::fprintf(stderr, "player_start_bench: the HTTP stand-in or mpv did not start\n");
        benchreport::TReport report("player_start_bench");
        report.Invalid("playback start", "the HTTP stand-in or mpv did not start");
        return report.Finish();
    }
    benchreport::TReport report("player_start_bench");
    for (const TClip& clip : clips) {
        const QString url = server.BaseUrl(QStringLiteral("media")) + QStringLiteral("/")
                            + QFileInfo(clip.path).fileName() + QStringLiteral("?file=")
                            + QString::fromUtf8(QUrl::toPercentEncoding(clip.path));
        benchreport::TSamples local, cold, warm, mpvLocal, mpvUrl, objectLocal, objectSized, objectProbed, mpvPlaying,
            objectPlaying;
        TOurPlayer ours(clip.video);
        TObjectPlayer object(clip.video);
        const qint64 size = QFileInfo(clip.path).size();
        // One step per side; cold and warm share their cache, so they stay one step.
        std::vector<std::function<void(int)>> steps = {
            [&](int) { local.Add(ours.Time(clip, QString(), QString())); },
            [&](int run) {
                const QString cache = dir.filePath(QStringLiteral("cache-%1").arg(run));
                cold.Add(ours.Time(clip, url, cache));
                warm.Add(ours.Time(clip, url, cache));
            },
            [&](int) { mpvLocal.Add(mpv.Time(clip.path)); },
            [&](int) { mpvUrl.Add(mpv.Time(url)); },
            [&](int) { objectLocal.Add(object.Time(clip.path, QString(), 0)); },
            [&](int run) {
                objectSized.Add(object.Time(url, dir.filePath(QStringLiteral("object-%1").arg(run)), size));
            },
            [&](int run) { objectProbed.Add(object.Time(url, dir.filePath(QStringLiteral("probed-%1").arg(run)), 0)); },
            [&](int) { mpvPlaying.Add(mpv.Time(clip.path, true)); },
            [&](int) { objectPlaying.Add(object.Time(clip.path, QString(), 0, true)); },
        };
        for (int run = 0; run < runs; ++run) {
            for (size_t i = 0; i < steps.size(); ++i)
                steps[(i + size_t(run)) % steps.size()](run);
        }
        // The goal holds for video, where the gap shows; the short MP3's rows are for reference.
        std::vector<benchreport::TGoal> goal;
        if (clip.video)
            goal.push_back({benchreport::TGoal::RatioAtMost, 1.1});
        const std::string name = clip.name.toStdString() + ", ";
        report.Compare(name + "libplayer from the file", "ms", "mpv, file", local, mpvLocal, goal);
        report.Compare(name + "libplayer from a URL, cold", "ms", "mpv, URL", cold, mpvUrl, goal);
        report.Value(name + "libplayer from a URL, warm cache", "ms", warm);
        report.Compare(name + "Play, file", "ms", "mpv, file", objectLocal, mpvLocal, goal);
        report.Compare(name + "Play, URL with size", "ms", "mpv, URL", objectSized, mpvUrl, goal);
        report.Compare(name + "Play, URL with size 0", "ms", "mpv, URL", objectProbed, mpvUrl, goal);
        report.Compare(name + "Play while it plays, file", "ms", "mpv, file while it plays", objectPlaying, mpvPlaying);
    }
    return report.Finish();
}
