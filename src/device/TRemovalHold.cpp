/*
 * Keeps one entry per removed device until the first sweep that finds it old enough; an arrival in
 * the meantime is noted in the entry, and that sweep hands it back.
 */
#include "device/TRemovalHold.h"

bool TRemovalHold::OnArrival(const std::string& serial, char drive, std::int64_t nowSeconds)
{
    auto it = m_entries.find(serial);
    if (it == m_entries.end())
        return true;
    it->second.arrivedAt = nowSeconds;
    // The device may come back on another letter; the released arrival must name the new one.
    it->second.drive = drive;
    return false;
}

void TRemovalHold::OnRemoval(const std::string& serial, char drive, std::int64_t nowSeconds)
{
    m_entries.emplace(serial, TEntry{drive, nowSeconds, 0});
}

std::vector<TRemovalHold::TArrival> TRemovalHold::Sweep(std::int64_t nowSeconds)
{
    std::vector<TArrival> released;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Removed at 100 and back at 102: a sweep at 104 keeps the entry (4 < 5), one at 105
        // releases it.
        if (nowSeconds - it->second.removedAt < kHoldSeconds) {
            ++it;
            continue;
        }
        if (it->second.arrivedAt != 0)
            released.push_back(TArrival{it->first, it->second.drive});
        it = m_entries.erase(it);
    }
    return released;
}
