// Benchmark, run by hand: the latency from a code pushed by the pen stand-in to the device
// manager's ZAVCodeCaptured, through the real devicehub. Prints each run's milliseconds and the
// median. Needs the environment the test runner gives (TAVELO_BIN_DIR, TAVELO_SOURCE_DIR) and the
// free link ports 65530/65531 (or the pair TAVELO_TEST_LINK_PORT names).
#include "tests/device/TDeviceLinkRig.h"

#include "device/TDeviceManager.h"
#include "device/TZAVDeviceProcessor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Runs the event loop until the condition holds or the time is up.
template <typename Condition> bool WaitFor(Condition condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return condition();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    TDeviceLinkRig rig;
    QString error;
    if (!rig.Start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    TDeviceManager manager;
    int captured = 0;
    QObject::connect(&manager, &TDeviceManager::ZAVCodeCaptured, [&captured](TZavCode) { ++captured; });
    manager.Init();
    if (!WaitFor([&] { return manager.GetDeviceStatus() == DeviceConnected; }, 30000)) {
        std::fprintf(stderr, "the pen did not connect\n");
        return 1;
    }
    manager.SetDeviceStatus(DeviceReady);
    std::vector<qint64> latencies;
    for (int i = 0; i < runs; ++i) {
        const int before = captured;
        QElapsedTimer timer;
        timer.start();
        rig.Pen("status 010000 " + TDeviceLinkRig::CodeBytes(1234567890, static_cast<quint32>(i + 1)).toHex());
        if (!WaitFor([&] { return captured > before; }, 5000))
            continue;
        latencies.push_back(timer.nsecsElapsed() / 1000);
        std::printf("run %d: %.2f ms\n", i + 1, latencies.back() / 1000.0);
        WaitFor([] { return false; }, 50);
    }
    manager.Uninit(1500);
    if (latencies.empty())
        return 1;
    std::sort(latencies.begin(), latencies.end());
    std::printf("median push to ZAVCodeCaptured: %.2f ms over %zu runs (of %d)\n",
                latencies[latencies.size() / 2] / 1000.0, latencies.size(), runs);
    return 0;
}
