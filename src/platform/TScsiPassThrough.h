#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// One SCSI command at a time to a disk: the command block, at most one data phase, 32 bytes of
// sense and a 5000 ms time-out. The real one speaks SG_IO to the whole-disk node under a removable
// drive; tests put a fake in its place.
class TScsiPassThrough
{
public:
    enum class EDirection { None, ToDevice, FromDevice };

    static constexpr unsigned kTimeoutMs = 5000;
    static constexpr std::uint8_t kSenseLength = 32;

    virtual ~TScsiPassThrough() = default;
    // True when the command completed with good status; *transferred (may be null) gets the bytes
    // moved in the data phase.
    virtual bool Execute(const std::uint8_t* command, std::uint8_t commandLength, EDirection direction, void* data,
                         std::uint32_t length, std::uint32_t* transferred) = 0;
};

// The pass-through to the disk that holds the drive with this letter, probed with the SCSI generic
// version query; null when the drive is not present or its disk takes no SCSI commands (loop
// devices, test folders).
std::unique_ptr<TScsiPassThrough> OpenDriveScsi(char letter);
// The whole-disk node ("/dev/sdb") of a mounted block device "major:minor"; empty when unknown.
std::string WholeDiskNode(const std::string& device, const std::string& sysRoot = "/sys");

} // namespace platform
