#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devicehub {

class TDevice;

// devicehub's device registry: one TDevice per pen serial, rebuilt from the pen drives on every
// rescan. Every use of the map, the drive map and the transport registry happens under MapMutex,
// which request handlers hold from FindDevice until they are done with the device (it is
// recursive, so a handler may rescan while holding it). A device keeps the letter of the drive it
// was found on whatever transport reaches it; the transport's key stays inside devicehub.
class TDeviceManager
{
public:
    static std::recursive_mutex& MapMutex();
    // Rescans the pen drives and updates the map, publishing arrivals and removals when notify is
    // set; 0. unmatched (may be null) gets the number of pen drives that found no transport.
    static int UpdateDeviceMap(bool notify, int* unmatched = nullptr);
    // The node of the transport with this key went away: its devices are dropped with removal
    // events. True when nothing uses the transport any more, so it may be closed.
    static bool DropTransport(std::uint8_t key);
    // Stops, releases and frees every device, waiting for their poll threads; no events.
    static void ClearDeviceMap();
    // The device whose serial equals the first 13 characters of serial, or null. Lock held.
    static TDevice* FindDevice(const std::string& serial);
    // Every device in serial order. Lock held.
    static std::vector<TDevice*> Devices();

private:
    static bool AddDevice(char driveLetter, const std::string& serial, bool notify);
    static void DropUnseen(bool notify);
    static void ReapRetired();
};

} // namespace devicehub
