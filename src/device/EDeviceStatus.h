#pragma once

#include <QMetaType>

// The device manager's device status.
enum EDeviceStatus {
    DeviceDisconnected = 0, // no device in use
    DeviceConnected = 1,    // a device was found and is in use
    DeviceBinding = 2,      // its binding to the user is being checked
    DeviceBindFailed = 3,   // binding check or binding failed
    DeviceReady = 4,        // bound and logged in: printed codes are accepted
};

Q_DECLARE_METATYPE(EDeviceStatus)
