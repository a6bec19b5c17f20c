#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

// One thread that sets the abort flag of an operation which outlives its deadline.
class TPdfWatchdog
{
public:
    TPdfWatchdog() = default;
    ~TPdfWatchdog();
    TPdfWatchdog(const TPdfWatchdog&) = delete;
    TPdfWatchdog& operator=(const TPdfWatchdog&) = delete;

    // Watches abortFlag (read by MuPDF) for ms milliseconds; the token is handed to Disarm.
    uint64_t Arm(int* abortFlag, int ms);
    // True when the deadline passed before the operation ended.
    bool Disarm(uint64_t token);

private:
    struct TEntry {
        std::chrono::steady_clock::time_point deadline;
        int* abortFlag = nullptr;
        bool fired = false;
    };
    void Run();

    std::mutex mMutex;
    std::condition_variable mWake;
    std::map<uint64_t, TEntry> mEntries;
    uint64_t mNext = 1;
    bool mStop = false;
    std::thread mThread;
};
