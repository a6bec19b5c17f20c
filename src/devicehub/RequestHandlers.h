#pragma once

#include "device/ipc/IpcLink.h"

#include <cstdint>
#include <string>

// The device operations behind the link's requests. Each runs on the IPC thread and holds the
// device-map lock while it uses a device. Results are the link's codes: 0 success, -1 no serial,
// -3 unknown device (or one without transport) or no answer.
namespace devicehub {

struct ZavDeviceInfo;

// Rescans without events; every serial followed by "\n" (511 characters at most, whole serials
// only). Returns the number of devices.
int BuildDeviceList(std::string* list);
int ReadDeviceInfo(const std::string& serial, ZavDeviceInfo* info);
// -7 when the drive cannot be measured.
int ReadDiskSpace(const std::string& serial, std::uint64_t* totalBytes, std::uint64_t* freeBytes);
// The list's lines each followed by "\n" (1023 characters at most, whole lines only); the number
// of lines.
int ReadDownloadListText(const std::string& serial, std::string* text);
// -9 empty list or no such line.
int RemoveDownloadLine(const std::string& serial, const std::string& line);
// -2 the eject failed.
int EjectDevice(const std::string& serial);
// The device's drive letter, -3 for an unknown device.
int GetDeviceDrive(const std::string& serial);
// The 13 characters of the serial of the first device (serial order) on the drive, NUL after them.
int GetDeviceSerialByDrive(char driveLetter, char (&serial)[ipc::kSerialLength + 1]);

} // namespace devicehub
