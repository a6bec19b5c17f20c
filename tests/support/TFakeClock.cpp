/*
 * Keeps time as a number, m_now, that Sleep(), expired waits and Advance() move forward without
 * real waiting. StartPeriodic() puts a shared timer record into m_timers and gives the caller a
 * handle to it. Ticks run inside Advance(), on the thread that calls it.
 */
#include "tests/support/TFakeClock.h"

#include "platform/TPeriodicTimer.h"

#include <algorithm>

class TFakeClock::THandle : public platform::TPeriodicTimer
{
public:
    explicit THandle(std::shared_ptr<TTimer> timer) : m_timer(std::move(timer)) {}
    // Only marks the timer as stopped; the record stays in m_timers, so a tick may drop its own
    // handle while Advance() is running.
    ~THandle() override { m_timer->running = false; }

private:
    std::shared_ptr<TTimer> m_timer;
};

TFakeClock::TFakeClock() = default;
TFakeClock::~TFakeClock() = default;

void TFakeClock::Sleep(std::chrono::milliseconds duration)
{
    m_sleeps.push_back(duration);
    m_now += duration;
}

bool TFakeClock::WaitFor(std::condition_variable&, std::unique_lock<std::mutex>& lock,
                         std::chrono::milliseconds timeout, const std::function<bool()>& ready)
{
    while (!ready()) {
        // Released so that the delivery can take the same mutex.
        lock.unlock();
        const bool delivered = m_deliver && m_deliver();
        lock.lock();
        if (!delivered)
            break;
    }
    if (ready())
        return true;
    m_expiredWaits.push_back(timeout);
    m_now += timeout;
    return false;
}

std::unique_ptr<platform::TPeriodicTimer> TFakeClock::StartPeriodic(std::chrono::milliseconds period,
                                                                    std::function<void()> tick)
{
    auto timer = std::make_shared<TTimer>(TTimer{period, m_now + period, std::move(tick)});
    m_timers.push_back(timer);
    return std::make_unique<THandle>(timer);
}

void TFakeClock::Advance(std::chrono::milliseconds duration)
{
    const auto target = m_now + duration;
    for (;;) {
        std::shared_ptr<TTimer> next;
        for (const auto& timer : m_timers)
            if (timer->running && timer->due <= target && (!next || timer->due < next->due))
                next = timer;
        if (!next)
            break;
        m_now = next->due;
        // Moved on before the tick runs. From 0 with a period of 10, Advance(25) ticks at 10 and
        // 20, leaves due at 30 and ends at 25.
        next->due += next->period;
        next->tick();
    }
    m_now = target;
}

std::size_t TFakeClock::RunningTimers() const
{
    return static_cast<std::size_t>(
        std::count_if(m_timers.begin(), m_timers.end(), [](const auto& timer) { return timer->running; }));
}
