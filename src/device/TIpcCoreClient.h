#pragma once

#include "device/ZAVDeviceEventData.h"

#include <string>

class TZAVIpcZmqMessageData;

// The main program's end of the device link: process-wide state (no instance) of four sockets,
// four worker threads (reply, send, device event, heartbeat), the requests waiting for replies,
// the serials whose code events are wanted and the event callback. Requests are paired with their
// replies by request code and GUID; devicehub's silence shows as time-outs and as event 7 every
// 3000 ms. The sockets speak CURVE with the keys in the private runtime folder.
//
// Init, Uninit, SendRequest and the code-event calls come from one thread (the device
// processor's). Abort may be called from any thread: it ends every wait at once so that a
// shutdown never waits for a devicehub that is gone.
class TIpcCoreClient
{
public:
    enum EInit { InitOk = 0, InitAlready = 1, InitNoCallback = 2, InitNoHeartbeat = 3, InitFailed = 4 };
    enum ESend { SendOk = 0, SendNotInited = 1, SendNoRecord = 2, SendTimeout = 3, SendShutDown = 4 };

    static int Init(ZAVDeviceEventCallback callback);
    static int Uninit();
    static bool IsInited();
    static int SendRequest(TZAVIpcZmqMessageData* record, unsigned timeoutMs);
    static void EnableCodeEvent(const std::string& serial);
    static void DisableCodeEvent(const std::string& serial);

    // Makes waiting and later requests end with SendShutDown until ClearAbort (Uninit clears it).
    static void Abort();
    static void ClearAbort();
    static bool IsAborted();
    // Sleeps up to ms; false when Abort ended the sleep.
    static bool SleepUnlessAborted(unsigned ms);

    // Tests point the client at a server of their own (empty texts: devicehub's endpoints).
    static void SetEndpointsForTest(const std::string& publisher, const std::string& sink);
};
