#pragma once

#include <cstddef>
#include <cstdint>

namespace devicehub {

// The device-information block: 776 bytes, little-endian numbers, texts NUL-terminated. It is
// what request 6 returns and what the main program reads its device record from.
struct ZavDeviceInfo {
    int32_t kind; // 1 "ZAVDevice_PenReader", 2 "ZAVDevice_BookDisk", 0 other
    char serial[32];
    char model[32];
    uint32_t firmware;
    uint8_t identifier[40];
    char version[512];
    char storagePath[128];
    int32_t audioFormat; // 1 "WAV", 2 "MP3", 4 "OGG", 0 other
    uint16_t channels;
    uint16_t channelsHigh; // 0
    int32_t sampleRate;
    uint16_t bitrate;
    uint16_t bitrateHigh; // 0
    int32_t reserved1;
    int32_t reserved2;
};
static_assert(sizeof(ZavDeviceInfo) == 776, "the block is 776 bytes");
static_assert(offsetof(ZavDeviceInfo, storagePath) == 624 && offsetof(ZavDeviceInfo, audioFormat) == 752
                  && offsetof(ZavDeviceInfo, reserved2) == 772,
              "field offsets of the block");

// Fills info from the pen's device-information reply, of which length bytes were received. The
// block is zeroed first; a descriptor that points outside those bytes is ignored.
void ParseDeviceInfo(const uint8_t* reply, std::size_t length, ZavDeviceInfo* info);

} // namespace devicehub
