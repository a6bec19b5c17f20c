/*
 * Runs a rescan callback on a thread of its own when drives change, and repeats it for a while
 * when pens stay unmatched. Run loops over WaitForWork, which sleeps on m_wake and answers with a
 * change, a due retry or a stop. Changed and Stop set flags under m_mutex and wake the thread, so
 * the callback runs on the watch thread and not on the caller's.
 */
#include "devicehub/TDriveWatch.h"

#include "devicehub/DeviceHubLog.h"
#include "platform/DriveLetters.h"

#include <exception>

namespace devicehub {
namespace {

using Clock = std::chrono::steady_clock;

// As often as the device monitor looks at test drives; a test waits seconds for a drive anyway.
constexpr std::chrono::milliseconds kTestDriveLook(100);
constexpr std::chrono::milliseconds kRetryPause(500);
constexpr int kRetries = 10;

// Gives text such as "E=/tmp/pen;" for one drive, so comparing two strings shows a drive that
// came, went or changed its folder.
std::string PresentTestDrives()
{
    std::string present;
    for (const platform::TDrive& drive : platform::RemovableDrives())
        present += std::string(1, drive.letter) + "=" + drive.root + ";";
    return present;
}

} // namespace

TDriveWatch::TDriveWatch(std::function<int()> rescan) : m_rescan(std::move(rescan)) {}

TDriveWatch::~TDriveWatch()
{
    Stop();
}

void TDriveWatch::Start()
{
    if (m_thread.joinable())
        return;
    m_stop = false;
    // Taken before the thread starts, so drives already there do not count as a change.
    if (platform::DrivesOverridden())
        m_testDrives = PresentTestDrives();
    m_thread = std::thread(&TDriveWatch::Run, this);
}

void TDriveWatch::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void TDriveWatch::Changed()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changed = true;
    }
    m_wake.notify_all();
}

TDriveWatch::EWork TDriveWatch::WaitForWork(Clock::time_point retryAt, bool retrying)
{
    const bool testDrives = platform::DrivesOverridden();
    const auto woken = [this] { return m_stop || m_changed; };
    for (;;) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (testDrives || retrying) {
            const Clock::time_point look = Clock::now() + kTestDriveLook;
            // Sleeps until the nearer of the two times: a retry due in 60 ms comes first, but one
            // due in 300 ms gives way to the look after 100 ms.
            m_wake.wait_until(lock, testDrives && (!retrying || look < retryAt) ? look : retryAt, woken);
        } else {
            m_wake.wait(lock, woken);
        }
        if (m_stop)
            return EWork::Stop;
        const bool changed = m_changed;
        // Cleared before the rescan starts, so a change reported during it leads to another one.
        m_changed = false;
        lock.unlock();
        if (changed || (testDrives && TestDrivesChanged()))
            return EWork::Change;
        if (retrying && Clock::now() >= retryAt)
            return EWork::Retry;
    }
}

bool TDriveWatch::TestDrivesChanged()
{
    std::string now = PresentTestDrives();
    if (now == m_testDrives)
        return false;
    m_testDrives = std::move(now);
    return true;
}

void TDriveWatch::Run()
{
    int retriesLeft = 0;
    Clock::time_point retryAt;
    try {
        for (EWork work; (work = WaitForWork(retryAt, retriesLeft > 0)) != EWork::Stop;) {
            if (work == EWork::Change)
                retriesLeft = kRetries;
            const int unmatched = m_rescan();
            // The rescan for the change itself uses one of the ten: if pens stay unmatched it
            // leaves 9, so at most nine retries follow.
            retriesLeft = unmatched > 0 ? retriesLeft - 1 : 0;
            retryAt = Clock::now() + kRetryPause;
        }
    } catch (const std::exception& error) {
        WriteLog("MainWindow Drive Watch Fail %s", error.what());
    }
}

} // namespace devicehub
