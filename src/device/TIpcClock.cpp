/*
 * Reads the system's clocks unless a test has put functions in their place; one mutex covers both
 * functions and their replacement.
 */
#include "device/TIpcClock.h"

#include <chrono>
#include <mutex>

namespace {

std::mutex g_mutex;
std::function<std::int64_t()> g_ms;
std::function<std::int64_t()> g_seconds;

} // namespace

std::int64_t TIpcClock::NowMs()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Called with the mutex held, so a test clock must not call back into TIpcClock.
        if (g_ms)
            return g_ms();
    }
    using namespace std::chrono;
    // Steady time does not jump when the wall clock is set, so differences stay true.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t TIpcClock::NowSeconds()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_seconds)
            return g_seconds();
    }
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void TIpcClock::SetForTest(std::function<std::int64_t()> ms, std::function<std::int64_t()> seconds)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_ms = std::move(ms);
    g_seconds = std::move(seconds);
}
