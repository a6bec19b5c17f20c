#pragma once

#include <functional>

namespace platform {
class TManualResetEvent;
}

namespace devicehub {

// The IPC thread: waits until `control` is set, serves the device link until it is reset, then
// takes the server down. postClose asks the main loop to end (the last client is gone, or the
// server could not start).
void IpcCore(platform::TManualResetEvent& control, const std::function<void()>& postClose);

// The heartbeat thread: publishes an empty record on the global topic every 1000 ms while `run`
// is set.
void IpcWorkThread(platform::TManualResetEvent& run);

} // namespace devicehub
