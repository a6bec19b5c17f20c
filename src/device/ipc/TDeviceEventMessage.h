#pragma once

#include "device/ipc/IpcLink.h"

#include <cstdint>
#include <vector>

class TZAVIpcZmqMessageData;

namespace ipc {

// A device event as devicehub publishes it on the device-event topic: inline bytes 0-3 the event
// id (little-endian), byte 4 the drive letter, bytes 5-17 the serial without terminating zero, and
// one parameter with the event's data. Both ends use this pair, so the layout lives in one place.
struct TDeviceEventMessage {
    std::int32_t eventId = 0; // an EZAVDeviceEvent value
    char driveLetter = 0;
    char serial[kSerialLength] = {};
    std::vector<std::uint8_t> data;

    // Fills message with the topic, the head and the data parameter; false when the data does not
    // fit a message (message then holds no parameter).
    bool Encode(TZAVIpcZmqMessageData* message) const;
    // False (event unchanged) when the message carries no data parameter.
    static bool Decode(const TZAVIpcZmqMessageData& message, TDeviceEventMessage* event);
};

} // namespace ipc
