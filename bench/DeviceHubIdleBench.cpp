// devicehub at rest: the processor time (utime + stime from /proc) that the real devicehub takes
// over 20 s with no client, with one client connected, with one pen polled and with two pens
// polled (HID test socket and dongle pseudo-terminal, test drive folders), as a share of one core;
// and the reply time of request 5 (device list) with one client connected. Each pen must have
// arrived (its arrival event seen) before its figure is taken; a pen that did not, or a request
// without a reply, makes the result invalid and the exit status non-zero.
// Usage: devicehub_idle_bench [seconds]   (default 20)
#include "bench/BenchReport.h"
#include "bench/DeviceHubBenchRig.h"
#include "device/ipc/IpcLink.h"
#include "device/ipc/TIpcCurveKeys.h"
#include "device/ipc/TZAVIpcZmqMessageData.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zmq.hpp>

namespace {

using namespace benchrig;

constexpr int kLatencySamples = 200;
constexpr const char* kSerialE = "ZAV0123456789";
constexpr const char* kSerialF = "ZAV9876543210";

// utime + stime of a process in clock ticks; -1 when it cannot be read.
long long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            utime = std::atoll(field.c_str());
        if (index == 15) {
            stime = std::atoll(field.c_str());
            return utime + stime;
        }
    }
    return -1;
}

// Share of one core in percent over the given time.
double CpuShare(pid_t pid, int seconds)
{
    const long long before = CpuTicks(pid);
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long long after = CpuTicks(pid);
    const double elapsed = MillisecondsSince(start) / 1000.0;
    if (before < 0 || after < 0)
        return -1;
    return 100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsed;
}

// One client of the link: requests on the push socket, replies and events on the subscriber.
class TClient
{
public:
    explicit TClient(const TIpcCurveKeys& keys)
        : m_requests(m_context, zmq::socket_type::push), m_replies(m_context, zmq::socket_type::sub)
    {
        m_topic = std::string(ipc::kProcessTopicPrefix) + std::to_string(getpid());
        m_replies.set(zmq::sockopt::subscribe, m_topic);
        m_replies.set(zmq::sockopt::subscribe, ipc::kDeviceEventTopic);
        ConnectCurve(m_replies, keys, ipc::PublisherEndpoint().c_str());
        ConnectCurve(m_requests, keys, ipc::SinkEndpoint().c_str());
    }

    // The reply to one request, or null after timeoutMs.
    std::unique_ptr<TZAVIpcZmqMessageData> Ask(std::int32_t code, int timeoutMs)
    {
        TZAVIpcZmqMessageData request;
        request.SetIpcName(m_topic);
        request.StampProcessId();
        request.SetRequestCode(code);
        std::uint8_t guid[16];
        for (std::uint8_t& byte : guid)
            byte = static_cast<std::uint8_t>(std::rand());
        request.SetGuid(guid);
        request.StampTime();
        zmq::message_t message;
        request.Serial(&message);
        m_requests.send(message, zmq::send_flags::none);
        const Clock::time_point start = Clock::now();
        while (MillisecondsSince(start) < timeoutMs) {
            zmq::pollitem_t item = {static_cast<void*>(m_replies), 0, ZMQ_POLLIN, 0};
            zmq::poll(&item, 1, std::chrono::milliseconds(10));
            zmq::message_t incoming;
            while (m_replies.recv(incoming, zmq::recv_flags::dontwait)) {
                auto reply = std::make_unique<TZAVIpcZmqMessageData>();
                if (reply->Parse(&incoming) == 0 && reply->SameRequest(request))
                    return reply;
            }
        }
        return nullptr;
    }

    // The pen's arrival event, which devicehub publishes once it has attached the pen.
    bool WaitArrival(const std::string& serial, int timeoutMs) { return WaitEvent(m_replies, 0, serial, timeoutMs); }

    // Init, retried until the subscriber is joined.
    bool Join()
    {
        for (int i = 0; i < 50; ++i) {
            if (Ask(21, 200))
                return true;
        }
        return false;
    }

private:
    zmq::context_t m_context;
    zmq::socket_t m_requests;
    zmq::socket_t m_replies;
    std::string m_topic;
};

benchreport::TReport& Report()
{
    static benchreport::TReport report("devicehub_idle_bench");
    return report;
}

void Share(const std::string& what, double percent)
{
    benchreport::TSamples samples;
    samples.Add(percent);
    Report().Value("devicehub processor time, " + what, "% of a core", samples);
}

void ReportLatency(TClient& client)
{
    benchreport::TSamples times;
    for (int i = 0; i < kLatencySamples; ++i) {
        const Clock::time_point start = Clock::now();
        if (client.Ask(5, 2000))
            times.Add(MillisecondsSince(start));
        else
            times.Fail();
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + i % 20));
    }
    Report().Value("request 5 (device list) reply, one client", "ms", times);
}

// devicehub without any pen: alone, then with one client (and the request-5 reply times).
bool MeasureWithoutPens(const std::string& root, int seconds)
{
    unsetenv("TAVELO_TEST_DRIVES");
    setenv("TAVELO_TEST_HID_SOCKET", (root + "/no-hid").c_str(), 1);
    setenv("TAVELO_TEST_DONGLE_TTY", (root + "/no-tty").c_str(), 1);
    bool ready = false;
    TChild hub = StartHub(root + "/hub", &ready);
    if (!ready) {
        Stop(hub, nullptr);
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Share("no client", CpuShare(hub.pid, seconds));
    TIpcCurveKeys keys;
    std::string error;
    bool ok = keys.LoadOrCreate(platform::PrivateRuntimeDir(), &error);
    if (ok) {
        TClient client(keys);
        ok = client.Join();
        if (ok) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            Share("one client", CpuShare(hub.pid, seconds));
            ReportLatency(client);
        }
    }
    Stop(hub, nullptr);
    return ok;
}

// devicehub with one pen (HID), then two (HID and dongle), polled, one client connected.
bool MeasureWithPens(const std::string& root, int seconds)
{
    setenv("TAVELO_TEST_DRIVES", ("E=" + root + "/penE;F=" + root + "/penF").c_str(), 1);
    std::string hidPath, ttyPath;
    TChild hid = StartPen(root + "/hid", kSerialE, &hidPath);
    TChild dongle = StartPen("", kSerialF, &ttyPath);
    setenv("TAVELO_TEST_HID_SOCKET", hidPath.c_str(), 1);
    setenv("TAVELO_TEST_DONGLE_TTY", ttyPath.c_str(), 1);
    std::thread drainHid([&hid] {
        std::string line;
        ReadRecord(hid.output, "", &line);
    });
    std::thread drainDongle([&dongle] {
        std::string line;
        ReadRecord(dongle.output, "", &line);
    });
    bool ready = false;
    TChild hub = hid.pid > 0 && dongle.pid > 0 ? StartHub(root + "/hub2", &ready) : TChild();
    TIpcCurveKeys keys;
    std::string error;
    bool ok = ready && keys.LoadOrCreate(platform::PrivateRuntimeDir(), &error);
    if (ok) {
        TClient client(keys);
        ok = client.Join() && MakePenDrive(root + "/penE", kSerialE);
        if (ok && !client.WaitArrival(kSerialE, 15000)) {
            Report().Invalid("devicehub processor time, one pen polled", "the HID pen did not attach");
            ok = false;
        }
        if (ok) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            Share("one pen polled", CpuShare(hub.pid, seconds));
        }
        ok = ok && MakePenDrive(root + "/penF", kSerialF);
        if (ok && !client.WaitArrival(kSerialF, 15000)) {
            Report().Invalid("devicehub processor time, two pens polled", "the dongle pen did not attach");
            ok = false;
        }
        if (ok) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            Share("two pens polled", CpuShare(hub.pid, seconds));
        }
    }
    Stop(hub, nullptr);
    Stop(hid, "quit\n");
    Stop(dongle, "quit\n");
    close(hid.input);
    close(dongle.input);
    drainHid.join();
    drainDongle.join();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string root = MakeRoot("devicehub-idle");
    if (root.empty())
        return 1;
    const std::string runtime = root + "/runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    UseFreeLinkPorts();
    std::printf("devicehub processor time over %d s (utime + stime):\n", seconds);
    bool ok = false;
    try {
        ok = MeasureWithoutPens(root, seconds) && MeasureWithPens(root, seconds);
    } catch (const std::exception& failure) {
        Report().Invalid("devicehub at rest", std::string("failed: ") + failure.what());
    }
    if (!ok && Report().ExitCode() == 0)
        Report().Invalid("devicehub at rest", "devicehub, the link or a pen did not start");
    if (ok)
        RemoveTree(root);
    else
        std::fprintf(stderr, "kept %s (devicehub.log in hub/ and hub2/)\n", root.c_str());
    return Report().Finish();
}
