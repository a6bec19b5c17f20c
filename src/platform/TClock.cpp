/*
 * Implements TClock with the standard library's steady clock, sleeps and waits, and with
 * TThreadTimer for periodic ticks.
 */
#include "platform/TClock.h"

#include "platform/TThreadTimer.h"

#include <thread>

namespace platform {
namespace {

class TSystemClock : public TClock
{
public:
    std::chrono::milliseconds Now() override
    {
        // Changes to the wall clock do not affect this value; its starting point is arbitrary, so
        // only differences mean anything.
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }

    void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }

    bool WaitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                 std::chrono::milliseconds timeout, const std::function<bool()>& ready) override
    {
        // ready runs with the lock held, before waiting and after each wake-up, so spurious
        // wake-ups do not end the wait.
        return condition.wait_for(lock, timeout, ready);
    }

    std::unique_ptr<TPeriodicTimer> StartPeriodic(std::chrono::milliseconds period, std::function<void()> tick) override
    {
        return std::make_unique<TThreadTimer>(period, std::move(tick));
    }
};

} // namespace

TClock& SystemClock()
{
    static TSystemClock clock;
    return clock;
}

} // namespace platform
