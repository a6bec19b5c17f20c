/*
 * Keeps a table of deadlines under one mutex and sets an operation's abort flag when its time is
 * up. Arm adds an entry and wakes the thread, which sleeps until the nearest deadline; Disarm
 * removes the entry and tells whether it fired.
 */
#include "pdf/engine/TPdfWatchdog.h"

TPdfWatchdog::~TPdfWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    // The mutex is released before the join, as Run needs it to leave its wait.
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

uint64_t TPdfWatchdog::Arm(int* abortFlag, int ms)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mThread.joinable())
        mThread = std::thread(&TPdfWatchdog::Run, this);
    const uint64_t token = mNext++;
    mEntries[token] = TEntry{std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), abortFlag, false};
    // The new deadline may be earlier than the one being waited for.
    mWake.notify_all();
    return token;
}

bool TPdfWatchdog::Disarm(uint64_t token)
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mEntries.find(token);
    if (it == mEntries.end())
        return false;
    const bool fired = it->second.fired;
    // Once erased under the lock, the flag is no longer written and may be destroyed.
    mEntries.erase(it);
    return fired;
}

void TPdfWatchdog::Run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStop) {
        auto next = std::chrono::steady_clock::time_point::max();
        const auto now = std::chrono::steady_clock::now();
        for (auto& [token, entry] : mEntries) {
            if (entry.fired)
                continue;
            if (entry.deadline <= now) {
                entry.fired = true;
                __atomic_store_n(entry.abortFlag, 1, __ATOMIC_RELAXED);
            } else if (entry.deadline < next) {
                next = entry.deadline;
            }
        }
        if (next == std::chrono::steady_clock::time_point::max())
            mWake.wait(lock);
        else
            mWake.wait_until(lock, next);
    }
}
