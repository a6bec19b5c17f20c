#pragma once

#include <functional>

namespace platform {
class TManualResetEvent;
}

namespace devicehub {

// The IPC thread: waits until `control` is set, serves the device link until it is reset, then
// takes the server down. postClose asks the main loop to end (the last client is gone, or the
// server could not start). startScanned runs once the start scan has found the pens present.
void IpcCore(platform::TManualResetEvent& control, const std::function<void()>& postClose,
             const std::function<void()>& startScanned);

// The heartbeat thread: publishes an empty record on the global topic every 1000 ms while `run`
// is set.
void IpcWorkThread(platform::TManualResetEvent& run);

} // namespace devicehub
