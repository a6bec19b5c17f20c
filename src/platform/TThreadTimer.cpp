/*
 * Runs the tick on a thread started by the constructor and joined by the destructor, with m_stop
 * under m_mutex as the stop signal. The thread is the last member, so everything Run uses exists
 * before it starts.
 */
#include "platform/TThreadTimer.h"

namespace platform {

TThreadTimer::TThreadTimer(std::chrono::milliseconds period, std::function<void()> tick)
    : m_period(period), m_tick(std::move(tick)), m_thread(&TThreadTimer::Run, this)
{
}

TThreadTimer::~TThreadTimer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_stopped.notify_all();
    m_thread.join();
}

void TThreadTimer::Run()
{
    auto next = std::chrono::steady_clock::now() + m_period;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_stopped.wait_until(lock, next, [this] { return m_stop; }))
            return;
        // Unlocked during the tick, so the destructor can set m_stop without waiting for it.
        lock.unlock();
        try {
            m_tick();
        } catch (...) {
            // A failing tick must not end the process from a timer thread.
        }
        lock.lock();
        next += m_period;
    }
}

} // namespace platform
