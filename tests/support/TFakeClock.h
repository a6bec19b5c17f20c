#pragma once

#include "platform/TClock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// A clock for single-threaded tests: time stands still unless a sleep, a wait that runs out or
// Advance moves it. A wait first lets the delivery hook hand in whatever the other side has to
// send (until it has nothing more or the wait is satisfied); periodic ticks run only in Advance.
class TFakeClock : public platform::TClock
{
public:
    TFakeClock();
    ~TFakeClock() override;

    std::chrono::milliseconds Now() override { return m_now; }
    void Sleep(std::chrono::milliseconds duration) override;
    bool WaitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                 std::chrono::milliseconds timeout, const std::function<bool()>& ready) override;
    std::unique_ptr<platform::TPeriodicTimer> StartPeriodic(std::chrono::milliseconds period,
                                                            std::function<void()> tick) override;

    // Moves time on, running every tick that falls due on the way.
    void Advance(std::chrono::milliseconds duration);
    // Returns true when it handed something in.
    void SetDelivery(std::function<bool()> deliver) { m_deliver = std::move(deliver); }
    const std::vector<std::chrono::milliseconds>& Sleeps() const { return m_sleeps; }
    const std::vector<std::chrono::milliseconds>& ExpiredWaits() const { return m_expiredWaits; }
    std::size_t RunningTimers() const;

private:
    struct TTimer {
        std::chrono::milliseconds period;
        std::chrono::milliseconds due;
        std::function<void()> tick;
        bool running = true;
    };
    class THandle;

    std::chrono::milliseconds m_now{0};
    std::function<bool()> m_deliver;
    std::vector<std::chrono::milliseconds> m_sleeps;
    std::vector<std::chrono::milliseconds> m_expiredWaits;
    std::vector<std::shared_ptr<TTimer>> m_timers;
};
