/*
 * Events are appended under one mutex, and every wait re-checks the whole list collected so far.
 * An event that came before the wait began therefore satisfies it too, unless Clear ran in
 * between.
 */
#include "tests/device/TDeviceEventRecorder.h"

#include <chrono>

ZAVDeviceEventCallback TDeviceEventRecorder::Callback()
{
    // The callback keeps a bare pointer to this recorder, so the recorder must outlive whoever
    // holds the callback.
    return [this](ZAVDeviceEventData* event) { Add(*event); };
}

void TDeviceEventRecorder::Add(const ZAVDeviceEventData& event)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }
    m_changed.notify_all();
}

bool TDeviceEventRecorder::WaitCount(std::size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_events.size() >= count; });
}

bool TDeviceEventRecorder::WaitFor(const std::function<bool(const ZAVDeviceEventData&)>& match, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // match runs with the mutex held, so it must not call back into this recorder.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const ZAVDeviceEventData& event : m_events) {
            if (match(event))
                return true;
        }
        return false;
    });
}

std::vector<ZAVDeviceEventData> TDeviceEventRecorder::Events() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

void TDeviceEventRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
}
