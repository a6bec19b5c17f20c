#pragma once

#include "device/ipc/IpcLink.h"

#include <map>
#include <string>

// Pen drives: removable drives whose "Info/ZAVDeviceDesc.ini" names a serial after "device sn:".
// The drive map (letter to serial) is rebuilt by every scan; it is read and written under the
// device-map lock only.
namespace devicehub {

class TZAVDeviceComm;

using ipc::kSerialLength;

// Rebuilds the drive map from the removable drives C to Z, appends each serial and "\n" to list
// (1023 characters at most in all; may be null) and returns the number of pen drives.
int ScanRemovableDrives(std::string* list);
std::map<char, std::string> DriveMap();
// The up to 13 characters that begin 16 after the first "device sn:" of the drive's descriptor;
// false when the descriptor cannot be read or has no such key.
bool ReadDescriptorSerial(char letter, std::string* serial);
// Rescans the drives; the drive whose serial equals serial in 13 characters gives its drive
// transport (acquired): 0, else 5.
int FindDriveTransport(const std::string& serial, TZAVDeviceComm** transport);
// 0 ejected or ready to remove, -2 the eject failed, -3 no pen drive with that serial.
int EjectBySerial(const std::string& serial);
// 1 success, 0 failure.
int EjectDrive(char letter);

} // namespace devicehub
