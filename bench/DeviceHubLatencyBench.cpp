// Pen event latency: how long a code pushed by the pen takes to come out of devicehub as event 2,
// and to reach the program through the device link's client library (TIpcCoreClient, the path
// every code takes to the device processor). Runs the real devicehub (from the program folder)
// over test drive folders with two pen stand-ins, one on the HID test socket and one on the dongle
// pseudo-terminal, subscribes to the device events with the link's CURVE keys and starts the client
// library beside it. Each push is timed from the moment the push command goes to the stand-in. The
// pushes are spread over devicehub's poll period by random pauses. Each pen also arrives several
// times (its drive removed and made again) and its first press after the arrival is timed.
// Every push without its event counts as a failure; the exit status is non-zero when a row is
// invalid or a goal is missed.
#include "bench/BenchReport.h"
#include "bench/DeviceHubBenchRig.h"
#include "device/TIpcCoreClient.h"
#include "device/ipc/IpcLink.h"
#include "device/ipc/TIpcCurveKeys.h"
#include "platform/Paths.h"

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
constexpr int kArrivals = 3;

struct TPen {
    const char* name;
    std::string serial;
    std::string drive;
    TChild child;
    TSamples hub;        // push to devicehub's event
    TSamples client;     // push to the client library's callback
    TSamples firstPress; // first push after an arrival, to devicehub's event
};

// The codes the client library handed to its callback, by serial and code bytes, with the time.
class TClientCodes
{
public:
    void OnEvent(const ZAVDeviceEventData* event)
    {
        if (event->eventId != 2)
            return;
        const std::string key = std::string(event->serial) + std::string(reinterpret_cast<const char*>(event->code), 7);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_codes[key] = Clock::now();
        m_changed.notify_all();
    }
    // The time the code came, or false after timeoutMs.
    bool Wait(const std::string& serial, const std::string& code, int timeoutMs, Clock::time_point* at)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const std::string key = serial + code;
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_codes.count(key) > 0; }))
            return false;
        *at = m_codes[key];
        m_codes.erase(key);
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Clock::time_point> m_codes;
};

std::string CodeFor(int pen, int sample, std::string* hex)
{
    std::string code(7, '\0');
    char text[16];
    *hex = "";
    for (int i = 0; i < 7; ++i) {
        code[i] = static_cast<char>(i == 6 ? (sample & 0xFF) : (i == 5 ? (sample >> 8) + 1 + pen * 16 : 0x10 + i));
        std::snprintf(text, sizeof(text), "%02x", static_cast<unsigned char>(code[i]));
        *hex += text;
    }
    return code;
}

// One push: the ms to devicehub's event (-1 when it did not come) and to the client's callback.
void Push(zmq::socket_t& events, TClientCodes& codes, TPen& pen, int index, int sample, TSamples* hub, TSamples* client)
{
    std::string hex;
    const std::string code = CodeFor(index, sample, &hex);
    const std::string command = "status 000000 " + hex + "\n";
    const Clock::time_point pushed = Clock::now();
    if (write(pen.child.input, command.data(), command.size()) != static_cast<ssize_t>(command.size())
        || !WaitEvent(events, 2, code, 5000)) {
        std::fprintf(stderr, "%s, sample %d: no code event\n", pen.name, sample);
        hub->Fail();
        if (client)
            client->Fail();
        return;
    }
    hub->Add(MillisecondsSince(pushed));
    Clock::time_point at;
    if (client) {
        if (codes.Wait(pen.serial, code, 5000, &at))
            client->Add(std::chrono::duration<double, std::milli>(at - pushed).count());
        else
            client->Fail();
    }
}

// The drive taken away as an unplug does, and devicehub's removal event seen.
bool Unplug(zmq::socket_t& events, const TPen& pen)
{
    const std::string gone = pen.drive + ".gone";
    if (rename(pen.drive.c_str(), gone.c_str()) != 0)
        return false;
    RemoveTree(gone);
    return WaitEvent(events, 1, pen.serial, 15000);
}

void Measure(zmq::socket_t& events, TClientCodes& codes, TPen& pen, int index)
{
    std::mt19937 random(20 + index);
    std::uniform_int_distribution<int> pause(0, 25);
    int sample = 0;
    for (int arrival = 0; arrival < kArrivals; ++arrival) {
        if (arrival > 0 && !Unplug(events, pen)) {
            pen.firstPress.Fail();
            continue;
        }
        if (!MakePenDrive(pen.drive, pen.serial) || !WaitEvent(events, 0, pen.serial, 15000)) {
            std::fprintf(stderr, "%s: the pen did not arrive\n", pen.name);
            pen.firstPress.Fail();
            continue;
        }
        // The first press as soon as the pen is there, then the later ones.
        Push(events, codes, pen, index, sample++, &pen.firstPress, nullptr);
        for (int i = 0; i < kSamples / kArrivals; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            Push(events, codes, pen, index, sample++, &pen.hub, &pen.client);
        }
    }
}

void Report(benchreport::TReport& report, TPen& pen)
{
    const std::string name = pen.name;
    report.Value("pen push to devicehub's code event, " + name, "ms", pen.hub);
    report.Compare("pen push to the client library's code event (TIpcCoreClient), " + name, "ms",
                   "devicehub's own event", pen.client, pen.hub, {{TGoal::MedianAtMost, 3}, {TGoal::MaxAtMost, 10}});
    report.Compare("first press after the pen arrives, " + name, "ms", "later presses", pen.firstPress, pen.hub,
                   {{TGoal::MaxAtMost, 50}});
}

int Run(const std::string& root, benchreport::TReport& report, std::vector<TPen>& pens, TChild& hub,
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
    if (!ready) {
        report.Invalid("pen push latency", "devicehub or a pen stand-in did not start");
        return 1;
    }
    TIpcCurveKeys keys;
    std::string error;
    if (!keys.LoadOrCreate(platform::PrivateRuntimeDir(), &error)) {
        report.Invalid("pen push latency", "link keys: " + error);
        return 1;
    }
    zmq::context_t context;
    zmq::socket_t events(context, zmq::socket_type::sub);
    events.set(zmq::sockopt::subscribe, ipc::kDeviceEventTopic);
    ConnectCurve(events, keys, ipc::PublisherEndpoint().c_str());
    TClientCodes codes;
    if (TIpcCoreClient::Init([&codes](ZAVDeviceEventData* event) { codes.OnEvent(event); }) != TIpcCoreClient::InitOk) {
        report.Invalid("pen push latency", "the client library did not reach devicehub");
        TIpcCoreClient::Uninit();
        return 1;
    }
    for (TPen& pen : pens)
        TIpcCoreClient::EnableCodeEvent(pen.serial);
    for (std::size_t i = 0; i < pens.size(); ++i)
        Measure(events, codes, pens[i], static_cast<int>(i));
    TIpcCoreClient::Uninit();
    for (TPen& pen : pens)
        Report(report, pen);
    return 0;
}

} // namespace

int main()
{
    benchreport::TReport report("devicehub_latency_bench");
    const std::string root = MakeRoot("devicehub-bench");
    if (root.empty()) {
        report.Invalid("pen push latency", "no temporary folder");
        return report.Finish();
    }
    std::vector<TPen> pens = {{"HID", "ZAV0123456789", "", {}, {}, {}, {}},
                              {"dongle", "ZAV9876543210", "", {}, {}, {}, {}}};
    TChild hub;
    std::vector<std::thread> drains;
    try {
        Run(root, report, pens, hub, drains);
    } catch (const std::exception& failure) {
        report.Invalid("pen push latency", std::string("failed: ") + failure.what());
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
