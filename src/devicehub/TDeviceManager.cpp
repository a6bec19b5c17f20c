/*
 * Keeps the map of connected pens in step with the removable drives. A rescan is a mark and sweep:
 * UpdateDeviceMap clears the seen flags, marks or adds a device for each drive found, and
 * DropUnseen then polls the seen ones and retires the rest. DropTransport uses the same sweep but
 * marks by transport key. A device whose poll thread is slow to end moves from the map to the
 * retiring list, where ReapRetired frees it later.
 */
#include "devicehub/TDeviceManager.h"

#include "device/ipc/EZAVDeviceEvent.h"
#include "devicehub/DeviceHubLog.h"
#include "devicehub/IpcPublish.h"
#include "devicehub/RemovableDrives.h"
#include "devicehub/TDevice.h"
#include "devicehub/transport/TTransportRegistry.h"
#include "devicehub/transport/TZAVDeviceComm.h"

#include <algorithm>
#include <map>

namespace devicehub {
namespace {

constexpr int kCommInitFail = 2;

struct TMapState {
    std::map<std::string, std::unique_ptr<TDevice>> devices;
    // Dropped devices whose poll thread was still sending its stop command.
    std::vector<std::unique_ptr<TDevice>> retiring;
};

TMapState& State()
{
    static TMapState state;
    return state;
}

void PublishPresence(EZAVDeviceEvent event, const TDevice& device)
{
    if (device.Serial().size() != kSerialLength)
        return;
    PublishDeviceEvent(static_cast<std::int32_t>(event), device.Serial().data(), kSerialLength, device.Serial().c_str(),
                       device.DriveLetter());
}

// The lookups run in the order drive, HID, dongle and stop at the first that returns 0, so a later
// kind is tried only when the earlier ones fail.
TZAVDeviceComm* ChooseTransport(const std::string& serial)
{
    TZAVDeviceComm* transport = nullptr;
    if (serial.empty())
        return nullptr;
    if (FindDriveTransport(serial, &transport) == 0 || FindHidTransport(serial, &transport) == 0
        || FindDongleTransport(serial, &transport) == 0)
        return transport;
    return nullptr;
}

} // namespace

std::recursive_mutex& TDeviceManager::MapMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

int TDeviceManager::UpdateDeviceMap(bool notify, int* unmatched)
{
    int missed = 0;
    std::lock_guard<std::recursive_mutex> lock(MapMutex());
    ReapRetired();
    for (auto& entry : State().devices)
        entry.second->SetSeen(false);
    const int found = ScanRemovableDrives(nullptr);
    WriteLog("TDeviceManager::UpdateDeviceMap EnumConnectedDevice=%d", found);
    // Choosing a transport rescans the drives, so walk a copy.
    for (const auto& drive : DriveMap()) {
        // A serial already in the map, even from an earlier drive in this walk, is only marked, so
        // its device keeps its first drive letter.
        auto existing = State().devices.find(drive.second);
        if (existing != State().devices.end())
            existing->second->SetSeen(true);
        else if (!AddDevice(drive.first, drive.second, notify))
            ++missed;
    }
    DropUnseen(notify);
    if (unmatched)
        *unmatched = missed;
    return 0;
}

bool TDeviceManager::AddDevice(char driveLetter, const std::string& serial, bool notify)
{
    TZAVDeviceComm* transport = ChooseTransport(serial);
    if (!transport) {
        WriteLog("TDeviceManager::UpdateDeviceMap CommInit %s Fail %d", OneLogLine(serial).c_str(), kCommInitFail);
        return false;
    }
    auto device = std::make_unique<TDevice>(serial, driveLetter, transport);
    const TDevice& added = *device;
    State().devices[serial] = std::move(device);
    // Arrival goes out before polling begins, since a new device starts as seen and it is
    // DropUnseen that calls StartPoll on it.
    if (notify)
        PublishPresence(EZAVDeviceEvent::Arrival, added);
    return true;
}

void TDeviceManager::DropUnseen(bool notify)
{
    auto& devices = State().devices;
    for (auto it = devices.begin(); it != devices.end();) {
        TDevice& device = *it->second;
        if (device.Seen()) {
            // Repeated on every sweep: it changes nothing for a pen already polling and tries
            // again where no thread could be started.
            device.StartPoll();
            ++it;
            continue;
        }
        if (notify)
            PublishPresence(EZAVDeviceEvent::Removal, device);
        // Can hold the map lock for up to 2000 ms per device. On false the device must move to the
        // list before the erase, as destroying it here would wait for its thread without a limit.
        if (!device.Retire())
            State().retiring.push_back(std::move(it->second));
        it = devices.erase(it);
    }
}

bool TDeviceManager::DropTransport(std::uint8_t key)
{
    std::lock_guard<std::recursive_mutex> lock(MapMutex());
    for (auto& entry : State().devices) {
        TZAVDeviceComm* transport = entry.second->Transport();
        const bool onIt = transport && transport->Key() == key;
        // The flag is rewritten for the whole map, so the sweep removes just the devices on this
        // key; one without a transport counts as seen and stays.
        entry.second->SetSeen(!onIt);
        if (onIt)
            entry.second->GiveUpRetries(); // its node is gone: the stop command cannot get through
    }
    DropUnseen(true);
    ReapRetired();
    return TransportUseCount(key) == 0;
}

void TDeviceManager::ReapRetired()
{
    auto& retiring = State().retiring;
    retiring.erase(std::remove_if(retiring.begin(), retiring.end(),
                                  [](const std::unique_ptr<TDevice>& device) { return device->Reap(); }),
                   retiring.end());
    // Covers a retired device that is still in the map; for a live one Reap does nothing.
    for (auto& entry : State().devices)
        entry.second->Reap();
}

void TDeviceManager::ClearDeviceMap()
{
    std::lock_guard<std::recursive_mutex> lock(MapMutex());
    // A pen that stopped answering would hold the shut-down for three full attempts each.
    for (auto& entry : State().devices)
        entry.second->GiveUpRetries();
    for (auto& device : State().retiring)
        device->GiveUpRetries();
    // Each destructor waits for its poll thread, one device after another, so the flags are set on
    // all of them first.
    State().devices.clear();
    State().retiring.clear();
}

TDevice* TDeviceManager::FindDevice(const std::string& serial)
{
    const auto found = State().devices.find(serial.substr(0, kSerialLength));
    return found == State().devices.end() ? nullptr : found->second.get();
}

std::vector<TDevice*> TDeviceManager::Devices()
{
    std::vector<TDevice*> devices;
    for (auto& entry : State().devices)
        devices.push_back(entry.second.get());
    return devices;
}

} // namespace devicehub
