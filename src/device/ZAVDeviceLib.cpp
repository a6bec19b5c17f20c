// Start and end of the device-control client: devicehub, the IPC client and this process's
// registration with devicehub.
#include "device/ZAVDevice.h"

#include "device/TDeviceHubLauncher.h"
#include "device/TIpcCoreClient.h"
#include "device/ipc/EZAVDeviceRequest.h"
#include "device/ipc/IpcLink.h"
#include "device/ipc/TZAVIpcZmqMessageData.h"
#include "platform/DebugOutput.h"
#include "platform/LoopbackPorts.h"
#include "platform/TNamedEvent.h"

#include <cstdio>
#include <exception>

namespace {

constexpr unsigned kRequestTimeoutMs = 10000;
// Kept short because the answer to the Uninit request is not used, so a devicehub that is already
// gone hardly delays the shutdown.
constexpr unsigned kUninitTimeoutMs = 100;
constexpr unsigned kPauseMs = 100;

void Log(const std::string& text)
{
    platform::DebugOutput("libdevicehub " + text);
}

// 0 when enough ports are free, 1 when not, 2 when an abort ended the wait for them.
int CheckPorts()
{
    unsigned usedMs = 0, failed = 0, success = 0;
    // The sleep passed in is the client's abortable one, which lets ZAVDevice_AbortWaits cut this
    // wait short.
    const int result = platform::MakesureEnoughTcpPort(&usedMs, &failed, &success, &TIpcCoreClient::SleepUnlessAborted);
    char line[160];
    std::snprintf(line, sizeof line,
                  "MakesureEnoughTcpPort returns %d,test_used_ms=%u,failed_count=%u,success_count=%u", result, usedMs,
                  failed, success);
    Log(line);
    return result;
}

// A running devicehub (its ready event exists) is reused; otherwise a fresh copy is started.
bool EnsureDeviceHub()
{
    if (platform::TNamedEvent::IsPresent(ipc::kReadyEventName)) {
        Log("ZAVDevice_InitLib hEventControllerLiving Exist\n");
    } else {
        std::string error;
        if (!TDeviceHubLauncher::Start(&error)) {
            Log("ZAVDevice_InitLib Create devicehub Fail Error=" + error + "\n");
            return false;
        }
        Log("ZAVDevice_InitLib Create devicehub OK\n");
    }
    std::string error;
    // An existing event shows only that devicehub runs; it is set once the sockets are bound, so a
    // reused devicehub is waited for as well.
    if (!TDeviceHubLauncher::WaitReady(&error)) {
        Log(error);
        return false;
    }
    Log("ZAVDevice_InitLib devicehub Ready\n");
    return true;
}

// Each step needs the one before it: free ports, a ready devicehub, the client, then the
// registration request. The argument and state checks come first, so a refused call starts
// nothing.
int InitLib(ZAVDeviceEventCallback callback)
{
    if (!callback)
        return -1;
    if (TIpcCoreClient::IsInited())
        return -2;
    const int ports = CheckPorts();
    if (ports != 0)
        return ports == 2 ? -11 : -7;
    // The order matters: an abort during the pause returns before devicehub is started.
    if (!TIpcCoreClient::SleepUnlessAborted(kPauseMs) || !EnsureDeviceHub())
        return -11;
    if (TIpcCoreClient::Init(std::move(callback)) != TIpcCoreClient::InitOk) {
        Log("ZAVDevice_InitLib TIpcCoreClient::Init Fail\n");
        return -11;
    }
    Log("ZAVDevice_InitLib TIpcCoreClient::Init OK\n");
    TZAVIpcZmqMessageData request;
    request.SetRequestCode(static_cast<std::int32_t>(EZAVDeviceRequest::Init));
    if (!TIpcCoreClient::SleepUnlessAborted(kPauseMs)
        || TIpcCoreClient::SendRequest(&request, kRequestTimeoutMs) != TIpcCoreClient::SendOk) {
        // The client is already up here and must be taken down again, or the next call would be
        // refused with -2.
        ZAVDevice_UninitLib();
        Log("ZAVDevice_InitLib TIpcRequest_Init Fail\n");
        return -11;
    }
    return 0;
}

} // namespace

int ZAVDevice_InitLib(ZAVDeviceEventCallback callback)
{
    try {
        return InitLib(std::move(callback));
    } catch (const std::exception& error) {
        Log(std::string("ZAVDevice_InitLib failed: ") + error.what() + "\n");
        return -11;
    }
}

void ZAVDevice_UninitLib()
{
    try {
        // An abort asked for the shutdown; this last request still tells devicehub we are leaving.
        TIpcCoreClient::ClearAbort();
        TZAVIpcZmqMessageData request;
        request.SetRequestCode(static_cast<std::int32_t>(EZAVDeviceRequest::Uninit));
        // Sent before the client's Uninit, which ends the means to send it. The result is ignored,
        // so the shutdown goes on whether or not devicehub answers.
        TIpcCoreClient::SendRequest(&request, kUninitTimeoutMs);
        TIpcCoreClient::Uninit();
    } catch (const std::exception& error) {
        Log(std::string("ZAVDevice_UninitLib failed: ") + error.what() + "\n");
    }
}

void ZAVDevice_AbortWaits()
{
    // Also ends the abortable pauses in InitLib, which then returns -11.
    TIpcCoreClient::Abort();
}

bool ZAVDevice_ControllerRunning()
{
    // Looks for the event instead of sending a request, so a devicehub that is slow to answer
    // still counts as running.
    return platform::TNamedEvent::IsPresent(ipc::kReadyEventName);
}
