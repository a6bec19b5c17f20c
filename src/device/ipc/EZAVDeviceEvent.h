#pragma once

#include <cstdint>

// Device event ids, carried in inlineData bytes 0-3 of a device-event message.
enum class EZAVDeviceEvent : int32_t {
    Arrival = 0,
    Removal = 1,
    CodeRead = 2,
    Status1 = 3,
    Status2 = 4,
    Status3 = 5,
    // Never on the wire: the client raises it itself when heartbeats stop.
    ControllerSilent = 7,
};
