// Pen event latency: how long a code pushed by the pen takes to come out of devicehub as event 2.
// Runs the real devicehub (from the program folder) over a test drive folder with the pen
// stand-in on the HID test socket, subscribes to the device events with the link's CURVE keys, and
// times each push from the moment the push command goes to the stand-in until the event arrives.
// The pushes are spread over the 20 ms poll period by random pauses. Prints min, median, p90, max.
#include "bench/DeviceHubBenchRig.h"
#include "device/ipc/IpcLink.h"
#include "device/ipc/TIpcCurveKeys.h"
#include "device/ipc/TZAVIpcZmqMessageData.h"
#include "platform/Paths.h"
#include "platform/TNamedEvent.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zmq.hpp>

extern char** environ;

namespace {

using namespace benchrig;

constexpr int kSamples = 200;
constexpr const char* kSerial = "ZAV0123456789";

// The event id and data of a device-event message; -1 for anything else.
int EventOf(const zmq::message_t& message, std::string* data)
{
    TZAVIpcZmqMessageData record;
    std::uint8_t head[4] = {};
    if (record.Parse(&message) != 0 || record.IpcName() != ipc::kDeviceEventTopic
        || !record.GetInlineData(head, sizeof(head), 0, sizeof(head)))
        return -1;
    data->assign(record.FirstParamLength(), '\0');
    record.CopyFirstParam(&(*data)[0], static_cast<std::uint32_t>(data->size()));
    return head[0] | (head[1] << 8) | (head[2] << 16) | (head[3] << 24);
}

bool WaitEvent(zmq::socket_t& events, int id, const std::string& data, int timeoutMs)
{
    const Clock::time_point start = Clock::now();
    while (MillisecondsSince(start) < timeoutMs) {
        zmq::pollitem_t item = {static_cast<void*>(events), 0, ZMQ_POLLIN, 0};
        zmq::poll(&item, 1, std::chrono::milliseconds(10));
        zmq::message_t message;
        std::string got;
        while (events.recv(message, zmq::recv_flags::dontwait))
            if (EventOf(message, &got) == id && (data.empty() || got == data))
                return true;
    }
    return false;
}

struct TSetup {
    std::string root;
    TChild pen;
    TChild hub;
};

bool StartAll(TSetup& setup)
{
    const std::string runtime = setup.root + "/runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("TAVELO_TEST_DRIVES", ("E=" + setup.root + "/penE").c_str(), 1);
    setenv("TAVELO_TEST_HID_SOCKET", (setup.root + "/hid").c_str(), 1);
    setenv("TAVELO_TEST_DONGLE_TTY", (setup.root + "/no-tty").c_str(), 1);
    std::string where;
    setup.pen = StartPen(setup.root + "/hid", kSerial, &where);
    if (setup.pen.pid <= 0)
        return false;
    bool ready = false;
    setup.hub = StartHub(setup.root + "/hub", &ready);
    return ready;
}

void ConnectEvents(zmq::socket_t& events, const TIpcCurveKeys& keys)
{
    events.set(zmq::sockopt::subscribe, ipc::kDeviceEventTopic);
    ConnectCurve(events, keys, ipc::PublisherEndpoint().c_str());
}

std::string CodeFor(int sample, std::string* hex)
{
    std::string code(7, '\0');
    char text[16];
    *hex = "";
    for (int i = 0; i < 7; ++i) {
        code[i] = static_cast<char>(i == 6 ? (sample & 0xFF) : (i == 5 ? (sample >> 8) + 1 : 0x10 + i));
        std::snprintf(text, sizeof(text), "%02x", static_cast<unsigned char>(code[i]));
        *hex += text;
    }
    return code;
}

std::vector<double> Measure(zmq::socket_t& events, TChild& pen)
{
    std::vector<double> latencies;
    std::mt19937 random(20);
    std::uniform_int_distribution<int> pause(0, 25);
    for (int sample = 0; sample < kSamples; ++sample) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        std::string hex;
        const std::string code = CodeFor(sample, &hex);
        const std::string command = "status 000000 " + hex + "\n";
        const Clock::time_point pushed = Clock::now();
        if (write(pen.input, command.data(), command.size()) != static_cast<ssize_t>(command.size())
            || !WaitEvent(events, 2, code, 2000)) {
            std::fprintf(stderr, "sample %d: no code event\n", sample);
            continue;
        }
        latencies.push_back(MillisecondsSince(pushed));
    }
    return latencies;
}

void Report(std::vector<double> latencies)
{
    if (latencies.empty()) {
        std::printf("no samples\n");
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) { return latencies[static_cast<std::size_t>(q * (latencies.size() - 1))]; };
    std::printf("pushed code to published event 2, %zu samples (poll period 20 ms):\n", latencies.size());
    std::printf("  min %.2f ms  median %.2f ms  p90 %.2f ms  max %.2f ms\n", latencies.front(), at(0.5), at(0.9),
                latencies.back());
}

int Run(TSetup& setup)
{
    if (!StartAll(setup)) {
        std::fprintf(stderr, "devicehub or the pen stand-in did not start\n");
        return 1;
    }
    TIpcCurveKeys keys;
    std::string error;
    if (!keys.LoadOrCreate(platform::PrivateRuntimeDir(), &error)) {
        std::fprintf(stderr, "link keys: %s\n", error.c_str());
        return 1;
    }
    zmq::context_t context;
    zmq::socket_t events(context, zmq::socket_type::sub);
    ConnectEvents(events, keys);
    std::thread drain([&setup] {
        std::string line;
        ReadRecord(setup.pen.output, "", &line);
    });
    const bool arrived = MakePenDrive(setup.root + "/penE", kSerial) && WaitEvent(events, 0, kSerial, 15000);
    const int result = arrived ? 0 : 1;
    if (arrived)
        Report(Measure(events, setup.pen));
    else
        std::fprintf(stderr, "the pen never arrived\n");
    Stop(setup.hub, nullptr);
    Stop(setup.pen, "quit\n");
    close(setup.pen.input);
    drain.join();
    return result;
}

} // namespace

int main()
{
    TSetup setup;
    setup.root = MakeRoot("devicehub-bench");
    if (setup.root.empty())
        return 1;
    int result = 1;
    try {
        result = Run(setup);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "failed: %s\n", failure.what());
        Stop(setup.hub, nullptr);
        Stop(setup.pen, "quit\n");
    }
    if (result == 0)
        RemoveTree(setup.root);
    else
        std::fprintf(stderr, "kept %s (devicehub.log in hub/)\n", setup.root.c_str());
    return result;
}
