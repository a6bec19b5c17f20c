/*
 * Carries pen frames as the data of two vendor SCSI commands, one for each direction. The
 * constructor gets the disk from the given opener or else from the platform, and without a disk
 * both transfers return false. InstallDriveTransports hands the registry a factory that builds
 * these transports with the default opener.
 */
#include "devicehub/TZAVDeviceUSBComm.h"

#include "devicehub/transport/TTransportRegistry.h"
#include "platform/TScsiPassThrough.h"

#include <algorithm>

namespace devicehub {

using platform::TScsiPassThrough;

TZAVDeviceUSBComm::TZAVDeviceUSBComm(char letter, const TOpener& opener)
    : m_disk(opener ? opener(letter) : platform::OpenDriveScsi(letter))
{
    // The key is the letter's character code, so drive 'E' gets 69.
    if (m_disk)
        SetKey(static_cast<std::uint8_t>(letter));
}

TZAVDeviceUSBComm::~TZAVDeviceUSBComm() = default;

bool TZAVDeviceUSBComm::Send(int length, const std::uint8_t* frame)
{
    // A frame above kMaxData is refused whole, not split.
    if (!m_disk || !frame || length <= 0 || length > kMaxData)
        return false;
    const std::uint8_t operation = kSendOperation;
    return m_disk->Execute(&operation, 1, TScsiPassThrough::EDirection::ToDevice, const_cast<std::uint8_t*>(frame),
                           static_cast<std::uint32_t>(length), nullptr);
}

bool TZAVDeviceUSBComm::Receive(int* length, std::uint8_t* reply, int capacity)
{
    if (!m_disk || !length || !reply || capacity <= 0)
        return false;
    const std::uint8_t operation = kReceiveOperation;
    // A larger buffer is not filled beyond kMaxData: capacity 10000 asks for 4096 bytes. *length
    // is written only after the command succeeds.
    const std::uint32_t asked = static_cast<std::uint32_t>(std::min(capacity, kMaxData));
    std::uint32_t transferred = 0;
    if (!m_disk->Execute(&operation, 1, TScsiPassThrough::EDirection::FromDevice, reply, asked, &transferred))
        return false;
    *length = static_cast<int>(std::min(asked, transferred));
    return true;
}

void InstallDriveTransports()
{
    SetDriveTransportFactory(
        [](char letter) -> std::unique_ptr<TZAVDeviceComm> { return std::make_unique<TZAVDeviceUSBComm>(letter); });
}

} // namespace devicehub
