/*
 * Finds pens by the descriptor file on each removable drive and keeps them in one static map from
 * drive letter to serial. A scan empties and refills the map; searches by serial walk it in letter
 * order and stop at the first match. FindDriveTransport scans by itself, while EjectBySerial and
 * DriveMap work with what the last scan left.
 */
#include "devicehub/RemovableDrives.h"

#include "devicehub/PenFiles.h"
#include "devicehub/transport/TTransportRegistry.h"
#include "platform/DebugOutput.h"
#include "platform/DriveEject.h"
#include "platform/DriveLetters.h"

#include <cstdio>

namespace devicehub {
namespace {

constexpr const char* kDescriptorPath = ":/Info/ZAVDeviceDesc.ini";
constexpr const char* kSerialKey = "device sn:";
// The key takes the first 16 columns of its line.
constexpr std::size_t kSerialOffset = 16;
constexpr std::size_t kMaxDescriptorSize = 1024 * 1024;
constexpr std::size_t kListLimit = 1023;
constexpr int kMaxDrives = 32;

std::map<char, std::string>& Drives()
{
    static std::map<char, std::string> drives;
    return drives;
}

// Looks at 13 characters at most: longer texts that agree in those are equal, but a shorter one is
// not padded, so "ABC" differs from "ABCD".
bool SameSerial(const std::string& a, const std::string& b)
{
    return a.compare(0, kSerialLength, b, 0, kSerialLength) == 0;
}

} // namespace

bool ReadDescriptorSerial(char letter, std::string* serial)
{
    serial->clear();
    std::string content;
    if (ReadPenFile(std::string(1, letter) + kDescriptorPath, kMaxDescriptorSize, &content) != EPenFileRead::Read)
        return false;
    const std::size_t key = content.find(kSerialKey);
    // substr throws when its start lies beyond the end, so 16 characters must remain from the key
    // on. With exactly 16 the serial is empty and the read still succeeds.
    if (key == std::string::npos || content.size() - key < kSerialOffset)
        return false;
    // A text: it ends at a zero byte like the Windows buffer's copy does.
    const std::string raw = content.substr(key + kSerialOffset, kSerialLength);
    *serial = raw.substr(0, raw.find('\0'));
    return true;
}

int ScanRemovableDrives(std::string* list)
{
    std::map<char, std::string>& drives = Drives();
    drives.clear();
    int considered = 0;
    for (const platform::TDrive& drive : platform::RemovableDrives()) {
        // The letter test comes first, so drives below C do not count towards the 32; drives
        // without a usable descriptor do.
        if (drive.letter < 'C' || ++considered > kMaxDrives)
            continue;
        std::string serial;
        if (!ReadDescriptorSerial(drive.letter, &serial))
            continue;
        drives[drive.letter] = serial;
        // The room left is 1023 less the present size: at 1020 characters only the first 3 of a
        // new entry go in. The map has the whole serial regardless.
        if (list)
            list->append((serial + "\n").substr(0, kListLimit - std::min(list->size(), kListLimit)));
    }
    return static_cast<int>(drives.size());
}

std::map<char, std::string> DriveMap()
{
    return Drives();
}

int FindDriveTransport(const std::string& serial, TZAVDeviceComm** transport)
{
    ScanRemovableDrives(nullptr);
    for (const auto& drive : Drives()) {
        // The first match decides: when its transport cannot be acquired the answer is 5, and no
        // later drive is tried.
        if (SameSerial(drive.second, serial))
            return AcquireTransport(static_cast<uint8_t>(drive.first), transport) == 0 ? 0 : 5;
    }
    return 5;
}

int EjectBySerial(const std::string& serial)
{
    for (const auto& drive : Drives()) {
        if (SameSerial(drive.second, serial))
            return EjectDrive(drive.first) == 1 ? 0 : -2;
    }
    return -3;
}

int EjectDrive(char letter)
{
    // Every outcome but Failed returns 1; the text alone tells an ejected medium from one that is
    // ready to be pulled out.
    const platform::EEjectOutcome outcome = platform::EjectRemovableDrive(letter);
    if (outcome == platform::EEjectOutcome::Failed)
        return 0;
    char line[64];
    std::snprintf(line, sizeof(line),
                  outcome == platform::EEjectOutcome::Ejected ? "Media in Drive %c has been ejected safely.\n"
                                                              : "Media in Drive %c can be safely removed.\n",
                  letter);
    platform::DebugOutput(line);
    return 1;
}

} // namespace devicehub
