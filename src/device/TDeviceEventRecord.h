#pragma once

#include <QByteArray>

#include <cstdint>

// A device event as the device processor passes it on: signed 32-bit type, device handle (the
// drive letter) and payload length, then the payload, in the machine's byte order.
struct TDeviceEventRecord {
    // ControllerSilent: no heartbeat from devicehub for a while (no handle, no payload).
    enum EType { CodeRead = 0, Arrival = 1, Removal = 2, ControllerSilent = 3 };

    QByteArray ToBytes() const;
    // False for fewer than 12 bytes or a length field that does not match the size.
    static bool FromBytes(const QByteArray& bytes, TDeviceEventRecord* record);

    std::int32_t type = 0;
    std::int32_t handle = 0;
    QByteArray payload;
};
