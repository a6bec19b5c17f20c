/*
 * Carries out device operations for callers that know a pen by its serial or drive letter. The
 * device is looked up in the manager's map under the map lock, which stays held as long as the
 * pointer is in use. Reading information and handling the download list also need a transport,
 * whereas ejecting and the letter and serial lookups do not. ReadDiskSpace builds on
 * ReadDeviceInfo and measures the drive after that lock is released.
 */
#include "devicehub/RequestHandlers.h"

#include "devicehub/DownloadList.h"
#include "devicehub/RemovableDrives.h"
#include "devicehub/TDevice.h"
#include "devicehub/TDeviceManager.h"
#include "devicehub/transport/TZAVDeviceComm.h"
#include "devicehub/transport/TZAVDeviceHIDComm.h"
#include "devicehub/transport/TZAVDeviceZigbeeComm.h"
#include "devicehub/transport/ZavDeviceInfo.h"
#include "platform/DriveLetters.h"
#include "platform/VolumeSpace.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace devicehub {
namespace {

using TMapLock = std::lock_guard<std::recursive_mutex>;

constexpr int kNoText = -1;
constexpr int kUnknownDevice = -3;
constexpr int kDiskQueryFailed = -7;
constexpr int kInfoAttempts = 4;
constexpr int kInfoReplyCapacity = 2048;
constexpr std::size_t kDeviceListLimit = 511;
constexpr std::size_t kDownloadTextLimit = 1023;
constexpr int kStoragePathText = 63;
const std::uint8_t kInfoFrame[4] = {0x04, 0x00, 0x06, 0x00};

// Appends whole items only, so a cut list never ends in half a serial or half a line.
void AppendBounded(std::string* text, const std::string& item, std::size_t limit)
{
    // An item that does not fit is passed over, yet a shorter one after it may still go in: with
    // 505 of 511 characters used, 14 more are refused and 6 are accepted.
    if (text->size() + item.size() <= limit)
        *text += item;
}

// A device that requests may use: known and with a transport.
TDevice* UsableDevice(const std::string& serial)
{
    TDevice* device = TDeviceManager::FindDevice(serial);
    return device && device->Transport() ? device : nullptr;
}

// Stops at the first success and gives up after 4 tries. The capacity passed on is the constant
// and not the vector's size, so reply must already hold 2048 bytes.
bool ExchangeInfo(TZAVDeviceComm& transport, std::vector<std::uint8_t>* reply, int* length)
{
    for (int attempt = 0; attempt < kInfoAttempts; ++attempt) {
        if (transport.Exchange(sizeof(kInfoFrame), kInfoFrame, length, reply->data(), kInfoReplyCapacity))
            return true;
    }
    return false;
}

} // namespace

int BuildDeviceList(std::string* list)
{
    TMapLock lock(TDeviceManager::MapMutex());
    // The rescan and the use of the pointers share one lock, so the list reflects the map just
    // updated.
    TDeviceManager::UpdateDeviceMap(false);
    const std::vector<TDevice*> devices = TDeviceManager::Devices();
    for (const TDevice* device : devices)
        AppendBounded(list, device->Serial() + "\n", kDeviceListLimit);
    // Counts serials that did not fit too: 40 devices with 13-character serials return 40, though
    // 511 characters hold 36 of them (36 times 14 is 504).
    return static_cast<int>(devices.size());
}

int ReadDeviceInfo(const std::string& serial, ZavDeviceInfo* info)
{
    if (serial.empty())
        return kNoText;
    TMapLock lock(TDeviceManager::MapMutex());
    TDevice* device = UsableDevice(serial);
    std::vector<std::uint8_t> reply(kInfoReplyCapacity);
    int length = 0;
    if (!device || !ExchangeInfo(*device->Transport(), &reply, &length))
        return kUnknownDevice;
    ParseDeviceInfo(reply.data(), static_cast<std::size_t>(length), info);
    // The pen's own path, behind the letter of the drive the main program knows it by.
    // Cleared: the whole field goes out in the reply.
    char path[sizeof(info->storagePath)] = {};
    // Built in a second buffer because snprintf must not read and write the same field. The
    // precision stops the read after 63 characters even without a zero byte, and the result is cut
    // to the field: drive E and "ABC" give "E:\ABC".
    std::snprintf(path, sizeof(path), "%c:\\%.*s", device->DriveLetter(), kStoragePathText, info->storagePath);
    std::memcpy(info->storagePath, path, sizeof(path));
    return 0;
}

int ReadDiskSpace(const std::string& serial, std::uint64_t* totalBytes, std::uint64_t* freeBytes)
{
    *totalBytes = 0;
    *freeBytes = 0;
    ZavDeviceInfo info{};
    // Each failure turns into -3 here, including the -1 that an empty serial gives.
    if (ReadDeviceInfo(serial, &info) != 0)
        return kUnknownDevice;
    // The first three characters are the prefix that ReadDeviceInfo put there, such as "E:\", so
    // the pen's own path has no influence on what is measured.
    const std::string root = platform::ResolveDrivePath(std::string(info.storagePath, 3));
    // Both values are zeroed again on failure, so nothing written before the query failed reaches
    // the caller.
    if (!platform::VolumeSpace(root, totalBytes, freeBytes)) {
        *totalBytes = 0;
        *freeBytes = 0;
        return kDiskQueryFailed;
    }
    return 0;
}

int ReadDownloadListText(const std::string& serial, std::string* text)
{
    if (serial.empty())
        return kNoText;
    TMapLock lock(TDeviceManager::MapMutex());
    const TDevice* device = UsableDevice(serial);
    if (!device)
        return kUnknownDevice;
    std::vector<std::string> lines;
    // The number returned is that of the list, not of the lines that fit: a line takes 15
    // characters with its "\n", so 1023 hold 68 lines (1020 characters).
    const int count = ReadDownloadList(device->DriveLetter(), &lines);
    for (const std::string& line : lines)
        AppendBounded(text, line + "\n", kDownloadTextLimit);
    return count;
}

int RemoveDownloadLine(const std::string& serial, const std::string& line)
{
    if (serial.empty())
        return kNoText;
    TMapLock lock(TDeviceManager::MapMutex());
    const TDevice* device = UsableDevice(serial);
    return device ? RemoveDownloadListLine(device->DriveLetter(), line) : kUnknownDevice;
}

int EjectDevice(const std::string& serial)
{
    if (serial.empty())
        return kNoText;
    TMapLock lock(TDeviceManager::MapMutex());
    TDevice* device = TDeviceManager::FindDevice(serial);
    if (!device)
        return kUnknownDevice;
    // The later steps go by the device's own serial and not by the request's text, which may be
    // longer than 13 characters.
    const std::string own = device->Serial();
    // The poll stops for the eject; the device is retired only once the eject succeeded, else it
    // keeps its transport and is polled again.
    device->StopPoll();
    int result = EjectBySerial(own);
    // No drive in the map carries this serial. For a serial that either test answers with 0 there
    // is no drive to eject and that counts as success; a failed eject, -2, is not affected.
    if (result == kUnknownDevice)
        result = IsHidSerial(own) == 0 || IsDongleSerial(own) == 0 ? 0 : kUnknownDevice;
    if (result == 0)
        device->Retire();
    else
        device->StartPoll();
    return result;
}

int GetDeviceDrive(const std::string& serial)
{
    TMapLock lock(TDeviceManager::MapMutex());
    const TDevice* device = TDeviceManager::FindDevice(serial);
    // The letter is returned as its character code, 'E' as 69, which cannot be mistaken for the
    // negative code.
    return device ? device->DriveLetter() : kUnknownDevice;
}

int GetDeviceSerialByDrive(char driveLetter, char (&serial)[ipc::kSerialLength + 1])
{
    // A, B and anything that is no letter are refused before the lock is taken, with serial left
    // as it was.
    if (!((driveLetter >= 'C' && driveLetter <= 'Z') || (driveLetter >= 'c' && driveLetter <= 'z')))
        return kUnknownDevice;
    TMapLock lock(TDeviceManager::MapMutex());
    for (const TDevice* device : TDeviceManager::Devices()) {
        if (device->DriveLetter() == driveLetter) {
            // string::copy writes no terminator; clearing all 14 bytes first provides it and pads
            // a shorter serial with zeros.
            std::memset(serial, 0, sizeof(serial));
            device->Serial().copy(serial, kSerialLength);
            return 0;
        }
    }
    return kUnknownDevice;
}

} // namespace devicehub
