#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The device-event thread's removal table. A removal passes at once; the same device arriving
// again within 5 whole seconds of the removal is held and passed on as one arrival once those
// seconds are over, so a pen that drops off the bus for a moment does not close and reopen.
// Used by one thread only.
class TRemovalHold
{
public:
    static constexpr std::int64_t kHoldSeconds = 5;

    struct TArrival {
        std::string serial;
        char drive = 0;
    };

    // True when the arrival passes at once; false when it is held for a later Sweep.
    bool OnArrival(const std::string& serial, char drive, std::int64_t nowSeconds);
    // A second removal within the hold keeps the first removal's time.
    void OnRemoval(const std::string& serial, char drive, std::int64_t nowSeconds);
    // Ends every hold that is 5 seconds old or more; returns the held arrivals it releases.
    std::vector<TArrival> Sweep(std::int64_t nowSeconds);
    bool IsEmpty() const { return m_entries.empty(); }

private:
    struct TEntry {
        char drive = 0;
        std::int64_t removedAt = 0;
        std::int64_t arrivedAt = 0; // 0: not back yet
    };

    std::map<std::string, TEntry> m_entries;
};
