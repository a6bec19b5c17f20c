#pragma once

#include "device/ipc/IpcLink.h"

#include <cstdint>
#include <functional>

// One device event as the device link's client hands it to its callback; unset fields are zero.
struct ZAVDeviceEventData {
    std::int32_t eventId = 0; // an EZAVDeviceEvent value
    char driveLetter = 0;
    char serial[ipc::kSerialLength + 1] = {}; // the serial and a terminating zero
    std::int32_t status = 0;                  // 1 to 3, for the status events
    std::uint8_t code[ipc::kCodeLength] = {}; // the pen's raw code bytes, for a code read
};

// Called on the client's device-event thread (events 0 to 5) and heartbeat thread (event 7).
using ZAVDeviceEventCallback = std::function<void(ZAVDeviceEventData*)>;
