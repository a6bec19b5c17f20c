/*
 * Two thread bodies, each started by setting a manual-reset event and ended by resetting it. The
 * first creates the server, drives it pass by pass and stops it, all on one thread; the second
 * sends a heartbeat through the publisher that IpcPublish shares between threads. Both check the
 * event in every round, so a reset ends them without any further signal.
 */
#include "devicehub/IpcCore.h"

#include "device/ipc/IpcLink.h"
#include "device/ipc/TZAVIpcZmqMessageData.h"
#include "devicehub/DeviceHubLog.h"
#include "devicehub/IpcPublish.h"
#include "devicehub/TIpcCoreServer.h"
#include "platform/TManualResetEvent.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace devicehub {
namespace {

constexpr std::chrono::milliseconds kHeartbeatPeriod(1000);

void Serve(platform::TManualResetEvent& control, const std::function<void()>& postClose,
           const std::function<void()>& startScanned)
{
    TIpcCoreServer server(postClose, startScanned);
    bool processing = server.Start();
    if (!processing) {
        WriteLog("IpcCore Initialize Fail Waiting Exit Signal");
        // A failed start does not end the thread: it idles in the loop below until the close
        // posted here leads to the reset.
        postClose();
    }
    while (control.IsSet()) {
        // After a pass returns false no other is made; from then on the loop just waits in steps
        // of 100 ms.
        if (processing)
            processing = server.ServePass();
        else
            control.WaitResetFor(std::chrono::milliseconds(100));
    }
    server.Stop();
}

} // namespace

void IpcCore(platform::TManualResetEvent& control, const std::function<void()>& postClose,
             const std::function<void()>& startScanned)
{
    control.WaitSet();
    WriteLog("IpcCore Start");
    try {
        Serve(control, postClose, startScanned);
    } catch (const std::exception& error) {
        WriteLog("IpcCore Fail %s", error.what());
        postClose();
    }
    WriteLog("IpcCore Exited");
}

void IpcWorkThread(platform::TManualResetEvent& run)
{
    run.WaitSet();
    WriteLog("Ipc WorkThread Start");
    TZAVIpcZmqMessageData heartbeat;
    heartbeat.SetIpcName(ipc::kGlobalTopic);
    auto next = std::chrono::steady_clock::now() + kHeartbeatPeriod;
    for (;;) {
        // The cast cuts to whole milliseconds, so 0.6 ms left gives a wait of 0; a due time
        // already past gives a negative wait, raised to 0 below.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next
                                                                                - std::chrono::steady_clock::now());
        if (run.WaitResetFor(std::max(wait, std::chrono::milliseconds(0))))
            break;
        // Because of that cut the wait may end shortly before the due time; going round again
        // avoids an early beat.
        if (std::chrono::steady_clock::now() < next)
            continue;
        PublishMessage(&heartbeat);
        // Counted from now and not from the old due time, so a delayed beat is not followed by a
        // burst.
        next = std::chrono::steady_clock::now() + kHeartbeatPeriod;
    }
    WriteLog("Ipc WorkThread Exited");
}

} // namespace devicehub
