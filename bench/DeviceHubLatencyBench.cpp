// Pen event latency as the program meets it. Runs the real devicehub (from the program folder) over
// test drive folders with two pen stand-ins, one on the HID test socket and one on the dongle
// pseudo-terminal, and in this process the program's own device link: the device manager and its
// device processor (TDeviceManager, TZAVDeviceProcessor over the client library TIpcCoreClient),
// which open an arriving pen with the program's requests and then show it as connected (device
// status 1). A subscriber of devicehub's events with the link's CURVE keys runs beside it.
// Timed:
// - a pushed code, from the push command to the stand-in, to devicehub's event and to the device
//   processor's code event (the client library's callback, handed to the processor's thread); the
//   pushes are spread over devicehub's poll period by random pauses;
// - each pen arrives several times (its drive made; removed between arrivals and left away past
//   the client library's re-plug hold, so that the program opens the pen as it arrives): the plug
//   to devicehub's arrival event and to the program's status 1, and the first press, made by turns
//   as soon as the program shows the pen and as soon as devicehub's arrival event comes, to the
//   code in the device processor.
// Every push without its event and every arrival that is not announced or shown count as failures;
// the exit status is non-zero when a row is invalid or a goal is missed.
#include "bench/BenchReport.h"
#include "bench/DeviceHubBenchRig.h"
#include "device/TDeviceEventRecord.h"
#include "device/TDeviceManager.h"
#include "device/TRemovalHold.h"
#include "device/TZAVDeviceProcessor.h"
#include "device/ipc/IpcLink.h"
#include "device/ipc/TIpcCurveKeys.h"
#include "platform/Paths.h"

#include <QCoreApplication>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zmq.hpp>

namespace {

using namespace benchrig;
using benchreport::TGoal;
using benchreport::TSamples;

constexpr int kSamples = 100;
// Even arrivals are pressed once the program shows the pen, odd ones at devicehub's arrival event.
constexpr int kArrivals = 8;
constexpr int kCodeWaitMs = 5000;
constexpr int kPresenceWaitMs = 15000;

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct TPen {
    TPen(const char* penName, std::string penSerial) : name(penName), serial(std::move(penSerial)) {}

    const char* name;
    std::string serial;
    std::string drive;
    TChild child;
    TSamples hub;              // push to devicehub's event
    TSamples program;          // push to the device processor's code event
    TSamples plugToHub;        // drive made to devicehub's arrival event
    TSamples plugToShown;      // drive made to the program's status 1
    TSamples shownFirst;       // status 1 to the first press's code in the device processor
    TSamples hubFirst;         // devicehub's arrival event to the first press's code there
    TSamples plugToFirstShown; // drive made to the first press's code, pressed at status 1
    TSamples plugToFirstHub;   // drive made to the first press's code, pressed at the arrival event
    TSamples pullToGone;       // drive taken away to the program's status 0
};

// What the program's device link did, each stamped where it happened: the start of the link and
// the codes on the device processor's thread, the device status on the main thread.
class TProgramView
{
public:
    void OnInit(int result)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_initResult = result;
        m_initDone = true;
        m_changed.notify_all();
    }
    void OnStatus(EDeviceStatus status)
    {
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status = status;
        m_statusAt = now;
        ++m_statusChanges;
        m_changed.notify_all();
    }
    void OnProcessorEvent(const QByteArray& bytes)
    {
        const Clock::time_point now = Clock::now();
        TDeviceEventRecord record;
        if (!TDeviceEventRecord::FromBytes(bytes, &record) || record.type != TDeviceEventRecord::CodeRead)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_codes[record.payload.toStdString()] = now;
        m_changed.notify_all();
    }

    // The link's start result; false when it did not finish within timeoutMs.
    bool WaitInit(int timeoutMs, int* result)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool done = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_initDone; });
        *result = m_initResult;
        return done;
    }
    int StatusChanges()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_statusChanges;
    }
    // The time the status became `status` after the first `after` changes; false after timeoutMs.
    bool WaitStatus(int after, EDeviceStatus status, int timeoutMs, Clock::time_point* at)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return m_statusChanges > after && m_status == status; }))
            return false;
        *at = m_statusAt;
        return true;
    }
    // The time the code reached the device processor; false after timeoutMs.
    bool WaitCode(const std::string& code, int timeoutMs, Clock::time_point* at)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_codes.count(code) > 0; }))
            return false;
        *at = m_codes[code];
        m_codes.erase(code);
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_initDone = false;
    int m_initResult = 0;
    EDeviceStatus m_status = DeviceDisconnected;
    Clock::time_point m_statusAt;
    int m_statusChanges = 0;
    std::map<std::string, Clock::time_point> m_codes;
};

// A code unique to the pen and the sample, pushed by the stand-in; false when the write failed.
bool SendCode(TPen& pen, int index, int sample, std::string* code)
{
    code->assign(7, '\0');
    std::string hex;
    char text[16];
    for (int i = 0; i < 7; ++i) {
        (*code)[i] = static_cast<char>(i == 6 ? (sample & 0xFF) : (i == 5 ? (sample >> 8) + 1 + index * 16 : 0x10 + i));
        std::snprintf(text, sizeof(text), "%02x", static_cast<unsigned char>((*code)[i]));
        hex += text;
    }
    const std::string command = "status 000000 " + hex + "\n";
    return write(pen.child.input, command.data(), command.size()) == static_cast<ssize_t>(command.size());
}

// One later press: the ms to devicehub's event and to the device processor's code event.
void Push(zmq::socket_t& events, TProgramView& view, TPen& pen, int index, int sample)
{
    std::string code;
    const Clock::time_point pushed = Clock::now();
    if (!SendCode(pen, index, sample, &code) || !WaitEvent(events, 2, code, kCodeWaitMs)) {
        std::fprintf(stderr, "%s, sample %d: no code event\n", pen.name, sample);
        pen.hub.Fail();
        pen.program.Fail();
        return;
    }
    pen.hub.Add(MillisecondsSince(pushed));
    Clock::time_point at;
    if (view.WaitCode(code, kCodeWaitMs, &at))
        pen.program.Add(Ms(pushed, at));
    else
        pen.program.Fail();
}

// The first press of an arrival: the time its code reached the device processor, or false.
bool FirstPress(TProgramView& view, TPen& pen, int index, int sample, Clock::time_point* delivered)
{
    std::string code;
    return SendCode(pen, index, sample, &code) && view.WaitCode(code, kCodeWaitMs, delivered);
}

// One arrival: the drive made, devicehub's arrival event, the program's status 1, and the first
// press made at one of the two.
void Arrive(zmq::socket_t& events, TProgramView& view, TPen& pen, int index, int sample, bool pressAtShown)
{
    TSamples& first = pressAtShown ? pen.shownFirst : pen.hubFirst;
    TSamples& whole = pressAtShown ? pen.plugToFirstShown : pen.plugToFirstHub;
    const int changes = view.StatusChanges();
    const Clock::time_point plugged = Clock::now();
    if (!MakePenDrive(pen.drive, pen.serial) || !WaitEvent(events, 0, pen.serial, kPresenceWaitMs)) {
        std::fprintf(stderr, "%s: devicehub did not announce the pen\n", pen.name);
        for (TSamples* samples : {&pen.plugToHub, &pen.plugToShown, &first, &whole})
            samples->Fail();
        return;
    }
    const Clock::time_point announced = Clock::now();
    pen.plugToHub.Add(Ms(plugged, announced));
    Clock::time_point delivered;
    bool pressed = !pressAtShown && FirstPress(view, pen, index, sample, &delivered);
    Clock::time_point shown;
    if (!view.WaitStatus(changes, DeviceConnected, kPresenceWaitMs, &shown)) {
        std::fprintf(stderr, "%s: the program did not show the pen\n", pen.name);
        for (TSamples* samples : {&pen.plugToShown, &first, &whole})
            samples->Fail();
        return;
    }
    pen.plugToShown.Add(Ms(plugged, shown));
    if (pressAtShown)
        pressed = FirstPress(view, pen, index, sample, &delivered);
    if (!pressed) {
        std::fprintf(stderr, "%s: the first press did not reach the program\n", pen.name);
        first.Fail();
        whole.Fail();
        return;
    }
    first.Add(Ms(pressAtShown ? shown : announced, delivered));
    whole.Add(Ms(plugged, delivered));
}

// The drive taken away as an unplug does; devicehub's removal event and the program's status 0 seen.
bool Unplug(zmq::socket_t& events, TProgramView& view, TPen& pen)
{
    const int changes = view.StatusChanges();
    const std::string gone = pen.drive + ".gone";
    const Clock::time_point pulled = Clock::now();
    Clock::time_point at;
    if (rename(pen.drive.c_str(), gone.c_str()) != 0 || !WaitEvent(events, 1, pen.serial, kPresenceWaitMs)
        || !view.WaitStatus(changes, DeviceDisconnected, kPresenceWaitMs, &at)) {
        std::fprintf(stderr, "%s: the program did not let the pen go\n", pen.name);
        pen.pullToGone.Fail();
        RemoveTree(gone);
        return false;
    }
    pen.pullToGone.Add(Ms(pulled, at));
    RemoveTree(gone);
    return true;
}

void Measure(zmq::socket_t& events, TProgramView& view, TPen& pen, int index)
{
    std::mt19937 random(20 + index);
    std::uniform_int_distribution<int> pause(0, 25);
    int sample = 0;
    for (int arrival = 0; arrival < kArrivals; ++arrival) {
        const bool pressAtShown = arrival % 2 == 0;
        if (arrival > 0) {
            if (!Unplug(events, view, pen)) {
                (pressAtShown ? pen.shownFirst : pen.hubFirst).Fail();
                return; // the arrivals to come would not be arrivals
            }
            // A pen back within the client library's hold is shown only once the hold is over,
            // long after devicehub polls it; past the hold it is opened as it arrives.
            std::this_thread::sleep_for(std::chrono::seconds(TRemovalHold::kHoldSeconds + 1));
        }
        Arrive(events, view, pen, index, sample++, pressAtShown);
        for (int i = 0; i < kSamples / kArrivals; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            Push(events, view, pen, index, sample++);
        }
    }
    // The device manager shows one pen: this one goes before the next pen arrives.
    Unplug(events, view, pen);
}

void Report(benchreport::TReport& report, TPen& pen)
{
    const std::string name = pen.name;
    report.Value("pen push to devicehub's code event, " + name, "ms", pen.hub);
    report.Compare("pen push to the program's code event (TIpcCoreClient to TZAVDeviceProcessor), " + name, "ms",
                   "devicehub's own event", pen.program, pen.hub, {{TGoal::MedianAtMost, 3}, {TGoal::MaxAtMost, 10}});
    report.Value("pen plugged to devicehub's arrival event, " + name, "ms", pen.plugToHub);
    report.Value("pen plugged to the program showing it (device status 1), " + name, "ms", pen.plugToShown);
    report.Compare("first press after the program shows the pen (status 1 to TZAVDeviceProcessor's code event), "
                       + name,
                   "ms", "later presses", pen.shownFirst, pen.program, {{TGoal::MaxAtMost, 50}});
    report.Compare("first press after devicehub's arrival event (to TZAVDeviceProcessor's code event), " + name, "ms",
                   "later presses", pen.hubFirst, pen.program);
    report.Value("pen plugged to its first press in the program, pressed once the program shows it, " + name, "ms",
                 pen.plugToFirstShown);
    report.Value("pen plugged to its first press in the program, pressed at devicehub's arrival event, " + name, "ms",
                 pen.plugToFirstHub);
    report.Value("pen pulled to the program showing it gone (device status 0), " + name, "ms", pen.pullToGone);
}

// The stand-ins and devicehub; false with the reason reported.
bool StartChildren(const std::string& root, benchreport::TReport& report, std::vector<TPen>& pens, TChild& hub,
                   std::vector<std::thread>& drains)
{
    const std::string runtime = root + "/runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    UseFreeLinkPorts();
    pens[0].drive = root + "/penE";
    pens[1].drive = root + "/penF";
    setenv("TAVELO_TEST_DRIVES", ("E=" + pens[0].drive + ";F=" + pens[1].drive).c_str(), 1);
    std::string hidPath, ttyPath;
    pens[0].child = StartPen(root + "/hid", pens[0].serial, &hidPath);
    pens[1].child = StartPen("", pens[1].serial, &ttyPath);
    setenv("TAVELO_TEST_HID_SOCKET", hidPath.c_str(), 1);
    setenv("TAVELO_TEST_DONGLE_TTY", ttyPath.c_str(), 1);
    // The stand-ins' records are read away, so that they never block on a full pipe.
    for (TPen& pen : pens) {
        if (pen.child.pid > 0)
            drains.emplace_back([fd = pen.child.output] {
                std::string line;
                ReadRecord(fd, "", &line);
            });
    }
    bool ready = false;
    if (pens[0].child.pid > 0 && pens[1].child.pid > 0)
        hub = StartHub(root + "/hub", &ready);
    if (!ready)
        report.Invalid("pen push latency", "devicehub or a pen stand-in did not start");
    return ready;
}

// The program's device link started as the program starts it, then every pen measured on a thread
// of its own while this thread runs the event loop the device manager lives on.
void Run(QCoreApplication& app, benchreport::TReport& report, std::vector<TPen>& pens)
{
    TIpcCurveKeys keys;
    std::string error;
    if (!keys.LoadOrCreate(platform::PrivateRuntimeDir(), &error)) {
        report.Invalid("pen push latency", "link keys: " + error);
        return;
    }
    zmq::context_t context;
    zmq::socket_t events(context, zmq::socket_type::sub);
    events.set(zmq::sockopt::subscribe, ipc::kDeviceEventTopic);
    ConnectCurve(events, keys, ipc::PublisherEndpoint().c_str());
    TProgramView view;
    TDeviceManager* devices = TDeviceManager::Instance();
    TZAVDeviceProcessor* processor = devices->GetProcessor();
    QObject::connect(processor, &TZAVDeviceProcessor::InitDone, [&view](int result) { view.OnInit(result); });
    QObject::connect(processor, &TZAVDeviceProcessor::DeviceEvent,
                     [&view](const QByteArray& bytes) { view.OnProcessorEvent(bytes); });
    QObject::connect(devices, &TDeviceManager::DeviceStatusChanged,
                     [&view](EDeviceStatus status) { view.OnStatus(status); });
    devices->Init();
    std::string failure;
    std::thread measure([&] {
        try {
            int result = -1;
            if (!view.WaitInit(30000, &result) || result != 0)
                failure = "the program's device link did not start (" + std::to_string(result) + ")";
            for (std::size_t i = 0; failure.empty() && i < pens.size(); ++i)
                Measure(events, view, pens[i], static_cast<int>(i));
        } catch (const std::exception& thrown) {
            failure = std::string("failed: ") + thrown.what();
        }
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    measure.join();
    TDeviceManager::Shutdown();
    if (!failure.empty()) {
        report.Invalid("pen push latency", failure);
        return;
    }
    for (TPen& pen : pens)
        Report(report, pen);
}

} // namespace

int main(int argc, char* argv[])
{
    benchreport::TReport report("devicehub_latency_bench");
    const std::string root = MakeRoot("devicehub-bench");
    if (root.empty()) {
        report.Invalid("pen push latency", "no temporary folder");
        return report.Finish();
    }
    std::vector<TPen> pens = {{"HID", "ZAV0123456789"}, {"dongle", "ZAV9876543210"}};
    TChild hub;
    std::vector<std::thread> drains;
    {
        QCoreApplication app(argc, argv);
        try {
            if (StartChildren(root, report, pens, hub, drains))
                Run(app, report, pens);
        } catch (const std::exception& failure) {
            report.Invalid("pen push latency", std::string("failed: ") + failure.what());
        }
    }
    Stop(hub, nullptr);
    for (TPen& pen : pens) {
        Stop(pen.child, "quit\n");
        if (pen.child.input >= 0)
            close(pen.child.input);
    }
    for (std::thread& drain : drains)
        drain.join();
    const int result = report.Finish();
    if (result == 0)
        RemoveTree(root);
    else
        std::fprintf(stderr, "kept %s (devicehub.log in hub/)\n", root.c_str());
    return result;
}
