// pen_road_bench: from a code pushed by the pen stand-in to the first decoded audio frame, stage by
// stage. The real devicehub and device link, the code receiver, the page host, the player manager
// over the goods library (the pen's drive) and libmediavault, the player page and libplayer run in
// this process, offscreen with libplayer's null audio output, against the HTTP stand-in. Every code
// is pushed from idle: the previous clip has ended and the manager's pause after it is over.
// Times are CLOCK_MONOTONIC (std::chrono::steady_clock) in ms since the push, at the device link's
// ZAVCodeCaptured, the manager's status 0, its play list, the audio plug-in's Play and libplayer's
// first playback restart (the facade's "started"). Prints the minimum, median and maximum of every
// stage, with the first (cold) push also on its own line. Goals: the code at the device link's
// ZAVCodeCaptured within 3 ms median and 10 ms at most, the first frame within 300 ms median; a
// stage that does not come makes the result invalid and the exit status non-zero.
//
//   pen_road_bench [--codes N] (default 20)
#include "bench/BenchReport.h"
#include "device/TDeviceManager.h"
#include "device/TZAVDeviceProcessor.h"
#include "libplayer/IMediaPlayer.h"
#include "library/TLibraryManagerNew.h"
#include "player/TMediaPlayerFactory.h"
#include "player/TPlayerManager.h"
#include "player/TPlayerWidget.h"
#include "player/TZavAutioPlayerWidget.h"
#include "player/TZavCodeWidget.h"
#include "tests/content/TContentFixtures.h"
#include "tests/device/TDeviceLinkRig.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/libplayer/PlayerTestSupport.h"
#include "tests/player/TPenRoadGoods.h"
#include "tests/support/THttpTestConfig.h"
#include "ui/TCenterWidget.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QString kSystemId = QStringLiteral("0123456789abcdef0123456789abcdef");
constexpr quint64 kPrefix = 1234567890;
constexpr quint32 kFirstSuffix = 101;
constexpr int kWaitMs = 30000;
const char* const kStageNames[] = {"ZAVCodeCaptured", "status 0", "play list", "Play", "first frame"};
constexpr int kStages = 5;

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The stages of the push under way; the manager's two are stamped on its own thread.
std::array<std::atomic<std::int64_t>, kStages> g_stamps;
std::atomic<int> g_finished{0};

void Stamp(int stage)
{
    std::int64_t unset = 0;
    g_stamps[stage].compare_exchange_strong(unset, NowNs());
}

// The audio plug-in, timed where the page hands it its item.
class TTimedAudio : public TZavAutioPlayerWidget
{
public:
    explicit TTimedAudio(QStackedWidget* parent) : TZavAutioPlayerWidget(parent) {}
    bool Play(const QString& url, qint64 size) override
    {
        Stamp(3);
        return TZavAutioPlayerWidget::Play(url, size);
    }
};

// Receives libplayer's facade signal by name: its classes are libplayer.so's own.
class TStartWatch : public QObject
{
    Q_OBJECT
public slots:
    void Started() { Stamp(4); }
};

TStartWatch g_startWatch;

TPlayItemWidget* TimedPlugIn(PlayerPluginCategory category, QStackedWidget* stack)
{
    if (category != PPC_Audio)
        return TPlayerWidget::DefaultPlugIn(category, stack);
    auto* audio = new TTimedAudio(stack);
    QObject::connect(audio, &TPlayItemWidget::Finish, [] { ++g_finished; });
    return audio;
}

// libplayer's own players, each with its facade's first playback restart watched.
IMediaPlayer* WatchedPlayer(QWidget* parent, int uiStyle, int mode, int reserved)
{
    IMediaPlayer* player = CreateMediaPlayer(parent, uiStyle, mode, reserved);
    auto* object = dynamic_cast<QObject*>(player);
    const QMetaMethod slot = g_startWatch.metaObject()->method(g_startWatch.metaObject()->indexOfSlot("Started()"));
    for (QObject* child : object ? object->findChildren<QObject*>() : QList<QObject*>()) {
        const int signal = child->metaObject()->indexOfSignal("started()");
        if (child->inherits("AV::AVPlayer") && signal >= 0)
            QObject::connect(child, child->metaObject()->method(signal), &g_startWatch, slot);
    }
    return player;
}

// Runs the event loop until done() holds (checked every millisecond) or ms pass.
bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QEventLoop loop;
    QTimer poll;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(1);
    limit.start(ms);
    if (!done())
        loop.exec();
    return done();
}

void UseTemporaryUserFolders(const QTemporaryDir& root)
{
    for (const char* name :
         {"APPDATA", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const QString folder = root.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, folder.toUtf8());
    }
    qputenv("TAVELO_TEST_ROOT", root.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TAVELO_TEST_AUDIO_OUTPUT", "null");
    if (qEnvironmentVariableIsEmpty("TAVELO_BIN_DIR"))
        qputenv("TAVELO_BIN_DIR", TAVELO_BIN_PATH);
    if (qEnvironmentVariableIsEmpty("TAVELO_SOURCE_DIR"))
        qputenv("TAVELO_SOURCE_DIR", TAVELO_SOURCE_PATH);
    if (qEnvironmentVariableIsEmpty("TAVELO_PYTHON3"))
        qputenv("TAVELO_PYTHON3", "/usr/bin/python3");
}

// The pen's drive holds the goods; false when it could not be written.
bool PlaceGoods(const TDeviceLinkRig& rig, const QTemporaryDir& work, int codes)
{
    const QString clip = playertest::MakeClip(work.filePath(QStringLiteral("clip.wav")),
                                              {QStringLiteral("--seconds"), QStringLiteral("1")});
    const QString books = rig.DriveFolder() + QStringLiteral("/ZAVBooks");
    const QString made = work.filePath(QStringLiteral("16_road.zav"));
    return !clip.isEmpty() && QDir().mkpath(books)
           && TContentFixtures::MakeZav(made, TPenRoadGoods::Description(clip, kPrefix, kFirstSuffix, codes))
           && QFile::rename(made, books + QStringLiteral("/16_road.zav"));
}

// One push from idle; the stages in ms since it, or false when a stage did not come.
bool PushOnce(TDeviceLinkRig& rig, quint32 suffix, std::array<double, kStages>* stages)
{
    for (auto& stamp : g_stamps)
        stamp = 0;
    const int finishedBefore = g_finished.load();
    const std::int64_t pushed = NowNs();
    rig.Pen("status 010000 " + TDeviceLinkRig::CodeBytes(kPrefix, suffix).toHex());
    if (!WaitUntil([] { return g_stamps[4].load() != 0; }, kWaitMs))
        return false;
    for (int i = 0; i < kStages; ++i)
        (*stages)[i] = g_stamps[i].load() ? double(g_stamps[i].load() - pushed) / 1e6 : -1;
    // Idle again: the clip ended and the manager's pause after the play is over.
    return WaitUntil([&] { return g_finished.load() > finishedBefore && !TPlayerManager::Instance()->IsPlaying(); },
                     kWaitMs);
}

benchreport::TReport& Rows()
{
    static benchreport::TReport report("pen_road_bench");
    return report;
}

int Report(const std::vector<std::array<double, kStages>>& runs)
{
    using benchreport::TGoal;
    std::printf("first push (cold):");
    for (int i = 0; i < kStages; ++i)
        std::printf("  %s %.1f", kStageNames[i], runs.front()[i]);
    std::printf(" ms\n");
    for (size_t run = 0; run < runs.size(); ++run) {
        std::printf("push %2zu:", run + 1);
        for (int i = 0; i < kStages; ++i)
            std::printf(" %8.1f", runs[run][i]);
        std::printf("\n");
    }
    for (int i = 0; i < kStages; ++i) {
        benchreport::TSamples values;
        for (const auto& run : runs)
            values.Add(run[i]);
        std::vector<TGoal> goals;
        if (i == 0)
            goals = {{TGoal::MedianAtMost, 3}, {TGoal::MaxAtMost, 10}};
        if (i == kStages - 1)
            goals = {{TGoal::MedianAtMost, 300}};
        Rows().Value(std::string("pen push to ") + kStageNames[i] + " in the program", "ms", values, goals);
    }
    return Rows().ExitCode();
}

int Run(TDeviceLinkRig& rig, int codes)
{
    TMediaPlayerFactory::Replace(&WatchedPlayer, &ReleaseMediaPlayer);
    TCenterWidget host;
    host.RegisterPage(QStringLiteral("player"), [](TCenterWidget* parent) -> TStackedChildWidget* {
        return new TPlayerWidget(parent, nullptr, &TimedPlugIn);
    });
    host.resize(1100, 820);
    host.show();
    TZavCodeWidget receiver(nullptr);
    TDeviceManager* devices = TDeviceManager::Instance();
    QObject::connect(devices, &TDeviceManager::ZAVCodeCaptured, [] { Stamp(0); });
    QObject::connect(
        TPlayerManager::Instance(), &TPlayerManager::PlayStatusChanged, TPlayerManager::Instance(),
        [](EPlayStatus status) {
            if (status == PlayListSent)
                Stamp(1);
        },
        Qt::DirectConnection);
    QObject::connect(
        TPlayerManager::Instance(), &TPlayerManager::SigPlayListUrl, TPlayerManager::Instance(), [] { Stamp(2); },
        Qt::DirectConnection);
    // What the menu bar's binding does once a pen is connected.
    QObject::connect(devices, &TDeviceManager::DeviceStatusChanged, [devices](EDeviceStatus status) {
        if (status == DeviceConnected)
            devices->SetDeviceStatus(DeviceReady);
    });
    int initResult = 1;
    QObject::connect(devices->GetProcessor(), &TZAVDeviceProcessor::InitDone,
                     [&initResult](int result) { initResult = result; });
    devices->Init();
    if (!WaitUntil([devices] { return devices->GetDeviceStatus() == DeviceReady; }, kWaitMs)) {
        Rows().Invalid("pen push in the program",
                       "the pen did not come up (device link start " + std::to_string(initResult) + ")");
        return 1;
    }
    const TZavCode last(0, kPrefix, kFirstSuffix + quint32(codes) - 1);
    if (!WaitUntil(
            [&] {
                QList<TLocalGoodsInfo> found;
                TLibraryManagerNew::Instance()->QueryLocalGoodsInfo(found, last);
                return !found.isEmpty();
            },
            kWaitMs)) {
        Rows().Invalid("pen push in the program", "the goods library did not list the pen's goods");
        return 1;
    }
    std::vector<std::array<double, kStages>> runs;
    for (int i = 0; i < codes; ++i) {
        std::array<double, kStages> stages{};
        if (!PushOnce(rig, kFirstSuffix + quint32(i), &stages)) {
            Rows().Invalid("pen push in the program", "push " + std::to_string(i + 1) + ": a stage did not come within "
                                                          + std::to_string(kWaitMs) + " ms");
            return 1;
        }
        runs.push_back(stages);
    }
    return Report(runs);
}

void ShutDown()
{
    TPlayerManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    TDeviceManager::Instance()->Uninit(1500);
    TDeviceManager::Shutdown();
}

} // namespace

int main(int argc, char* argv[])
{
    int codes = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--codes") == 0)
            codes = std::max(1, std::min(90, atoi(argv[++i])));
    }
    QTemporaryDir root;
    UseTemporaryUserFolders(root);
    TDeviceLinkRig rig;
    QString error;
    if (!rig.Start(&error)) {
        Rows().Invalid("pen push in the program", error.toStdString());
        return Rows().Finish();
    }
    QApplication app(argc, argv);
    TFakeServices fake;
    if (!fake.Start({false, kSystemId, QString()})) {
        Rows().Invalid("pen push in the program", "the HTTP stand-in did not start");
        return Rows().Finish();
    }
    THttpTestConfig::UseFakeServices(fake, kSystemId);
    QTemporaryDir work;
    if (!PlaceGoods(rig, work, codes)) {
        Rows().Invalid("pen push in the program", "the goods could not be made");
        return Rows().Finish();
    }
    Run(rig, codes);
    ShutDown();
    return Rows().Finish();
}

#include "PenRoadBench.moc"
