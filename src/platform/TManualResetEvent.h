#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// A manual-reset event between threads of one process: it stays set until reset. Worker threads
// run while their event is set; the owner resets it to ask them to stop.
class TManualResetEvent
{
public:
    void Set();
    void Reset();
    bool IsSet() const;
    void WaitSet();
    // Waits until the event is reset or the time has passed; true when it was found reset.
    bool WaitResetFor(std::chrono::milliseconds timeout);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

} // namespace platform
