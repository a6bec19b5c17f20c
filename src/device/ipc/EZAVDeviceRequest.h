#pragma once

#include <cstdint>

// Request codes of the device link (the record's requestCode).
enum class EZAVDeviceRequest : int32_t {
    Reserved1 = 1,
    Reserved2 = 2,
    Reserved3 = 3,
    Reserved4 = 4,
    GetDeviceList = 5,
    GetDeviceInfo = 6,
    GetDiskSpace = 7,
    GetDownloadList = 8,
    RemoveDownloadItem = 9,
    EjectDevice = 18,
    GetDeviceDrive = 19,
    GetDeviceSerial = 20,
    Init = 21,
    Uninit = 22,
};
