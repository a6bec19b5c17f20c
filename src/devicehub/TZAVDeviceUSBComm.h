#pragma once

#include "devicehub/transport/TZAVDeviceComm.h"

#include <functional>
#include <memory>

namespace platform {
class TScsiPassThrough;
}

namespace devicehub {

// A pen reached through its drive: each command frame goes out as the data of the vendor SCSI
// command 0xCE, each reply comes back as the data of 0xCF. The key becomes the drive letter when
// the drive's disk takes SCSI commands; otherwise the transport stays closed (255) and the caller
// drops it.
class TZAVDeviceUSBComm : public TZAVDeviceComm
{
public:
    using TOpener = std::function<std::unique_ptr<platform::TScsiPassThrough>(char letter)>;

    static constexpr std::uint8_t kSendOperation = 0xCE;
    static constexpr std::uint8_t kReceiveOperation = 0xCF;
    static constexpr int kMaxData = 4096;

    // opener null: the drive's real disk.
    explicit TZAVDeviceUSBComm(char letter, const TOpener& opener = nullptr);
    ~TZAVDeviceUSBComm() override;

    bool Receive(int* length, std::uint8_t* reply, int capacity) override;
    bool Send(int length, const std::uint8_t* frame) override;

private:
    std::unique_ptr<platform::TScsiPassThrough> m_disk;
};

// Lets the transport registry build drive transports of this kind.
void InstallDriveTransports();

} // namespace devicehub
