/*
 * Packs a device event into a link message and unpacks it again. Encode and Decode use the same
 * offsets, each built on the one before, so a changed field length moves the later fields on both
 * sides.
 */
#include "device/ipc/TDeviceEventMessage.h"

#include "device/ipc/LittleEndian.h"
#include "device/ipc/TZAVIpcZmqMessageData.h"

#include <cstring>

namespace ipc {
namespace {

constexpr std::size_t kIdOffset = 0;
constexpr std::size_t kIdLength = 4;
constexpr std::size_t kDriveOffset = kIdOffset + kIdLength;
constexpr std::size_t kSerialOffset = kDriveOffset + 1;
// The drive is at 0 + 4 = 4 and the serial at 5, so the head is 5 + 13 = 18 bytes.
constexpr std::size_t kHeadLength = kSerialOffset + kSerialLength;

} // namespace

bool TDeviceEventMessage::Encode(TZAVIpcZmqMessageData* message) const
{
    std::uint8_t head[kHeadLength] = {};
    PutLe(head + kIdOffset, static_cast<std::uint32_t>(eventId), kIdLength);
    head[kDriveOffset] = static_cast<std::uint8_t>(driveLetter);
    std::memcpy(head + kSerialOffset, serial, kSerialLength);
    message->SetIpcName(kDeviceEventTopic);
    message->SetInlineData(0, head, sizeof head);
    // Appended even when data is empty, because Decode refuses a message without a parameter.
    return message->AppendParam(data.data(), static_cast<std::uint32_t>(data.size()));
}

bool TDeviceEventMessage::Decode(const TZAVIpcZmqMessageData& message, TDeviceEventMessage* event)
{
    std::uint8_t head[kHeadLength] = {};
    if (message.ParamCount() == 0 || !message.GetInlineData(head, sizeof head, 0, sizeof head))
        return false;
    event->eventId = static_cast<std::int32_t>(static_cast<std::uint32_t>(GetLe(head + kIdOffset, kIdLength)));
    event->driveLetter = static_cast<char>(head[kDriveOffset]);
    std::memcpy(event->serial, head + kSerialOffset, kSerialLength);
    // Sized to the parameter first, so the copy below has room for all of it.
    event->data.assign(message.FirstParamLength(), 0);
    message.CopyFirstParam(event->data.data(), static_cast<std::uint32_t>(event->data.size()));
    return true;
}

} // namespace ipc
