#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class TPeriodicTimer;

// Time as the device transports see it: a monotonic clock, sleeps, waits on a condition variable
// and periodic timers. Tests put a clock of their own in its place, so that time-outs, pauses and
// the periodic ticks pass without real waiting.
class TClock
{
public:
    virtual ~TClock() = default;

    virtual std::chrono::milliseconds Now() = 0;
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
    // The caller holds lock; it is released while waiting. Returns ready() at the end: true as soon
    // as it holds, false when the time-out passed first.
    virtual bool WaitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                         std::chrono::milliseconds timeout, const std::function<bool()>& ready) = 0;
    // Calls tick every period, from a thread that is not the caller's, until the timer is destroyed.
    virtual std::unique_ptr<TPeriodicTimer> StartPeriodic(std::chrono::milliseconds period,
                                                          std::function<void()> tick) = 0;
};

// The real clock: steady time, real sleeps, one thread per periodic timer.
TClock& SystemClock();

} // namespace platform
