#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace devicehub {

// The thread that rescans the pens with events: when the main loop reports a mount change, when a
// test drive (TAVELO_TEST_DRIVES) folder comes or goes (looked at every 100 ms), and again every
// 500 ms, up to 10 times, while a rescan leaves pen drives without a device. A pen's HID or dongle
// link that was only just opened has heard nothing from the pen yet, so its first serial read
// fails; the retries find the pen without waiting for some later, unrelated rescan.
class TDriveWatch
{
public:
    // rescan: one rescan with events; returns the number of pen drives it left without a device.
    explicit TDriveWatch(std::function<int()> rescan);
    ~TDriveWatch();
    TDriveWatch(const TDriveWatch&) = delete;
    TDriveWatch& operator=(const TDriveWatch&) = delete;

    void Start();
    void Stop();
    // A drive came or went: rescan now.
    void Changed();

private:
    enum class EWork { Stop, Change, Retry };

    void Run();
    EWork WaitForWork(std::chrono::steady_clock::time_point retryAt, bool retrying);
    bool TestDrivesChanged();

    const std::function<int()> m_rescan;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_changed = false;
    std::string m_testDrives;
    std::thread m_thread;
};

} // namespace devicehub
