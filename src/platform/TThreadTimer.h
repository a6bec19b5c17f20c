#pragma once

#include "platform/TPeriodicTimer.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// A periodic timer on a thread of its own, in place of a multimedia timer. Ticks keep a fixed
// schedule (a slow tick does not shift the next ones).
class TThreadTimer : public TPeriodicTimer
{
public:
    TThreadTimer(std::chrono::milliseconds period, std::function<void()> tick);
    ~TThreadTimer() override;
    TThreadTimer(const TThreadTimer&) = delete;
    TThreadTimer& operator=(const TThreadTimer&) = delete;

private:
    void Run();

    std::chrono::milliseconds m_period;
    std::function<void()> m_tick;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace platform
