/*
 * Keeps one flag under a mutex and announces both of its changes on one condition variable.
 */
#include "platform/TManualResetEvent.h"

namespace platform {

void TManualResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    m_changed.notify_all();
}

void TManualResetEvent::Reset()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = false;
    }
    // Waiters for set and for reset share the condition, so waking just one could pick the wrong
    // kind.
    m_changed.notify_all();
}

bool TManualResetEvent::IsSet() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

void TManualResetEvent::WaitSet()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_set; });
}

bool TManualResetEvent::WaitResetFor(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns true at once when the event is already reset.
    return m_changed.wait_for(lock, timeout, [this] { return !m_set; });
}

} // namespace platform
