#pragma once

#include "device/ZAVDeviceEventData.h"

#include <condition_variable>
#include <mutex>
#include <vector>

// Collects the events the device link's client hands to its callback, from any thread.
class TDeviceEventRecorder
{
public:
    ZAVDeviceEventCallback Callback();
    void Add(const ZAVDeviceEventData& event);
    // Waits until at least count events came; false after the time-out.
    bool WaitCount(std::size_t count, int timeoutMs);
    // Waits until an event that matches came; false after the time-out.
    bool WaitFor(const std::function<bool(const ZAVDeviceEventData&)>& match, int timeoutMs);
    std::vector<ZAVDeviceEventData> Events() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ZAVDeviceEventData> m_events;
};
