/*
 * Turns a pen's device-information reply into the fixed ZavDeviceInfo block. After a 4-byte header
 * the reply holds a table of eleven descriptors, each an offset and a length pointing into the
 * same reply. ParseDeviceInfo zeroes the block, reads the whole table and then fills the fields,
 * so an absent item leaves its field zero. Reads are bounded by the number of bytes received; the
 * header is not looked at.
 */
#include "devicehub/transport/ZavDeviceInfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace devicehub {
namespace {

constexpr std::size_t kHeader = 4;
constexpr std::size_t kItems = 11;
constexpr std::size_t kMaxPairPart = 31;

// The order is that of the descriptors in the reply: kFirmware is 3, so its descriptor lies at 4 +
// 4 * 3 = 16.
enum EItem {
    kKind,
    kSerial,
    kModel,
    kFirmware,
    kIdentifier,
    kVersion,
    kStoragePath,
    kAudioFormat,
    kReserved,
    kReservedText,
    kAudioParameters
};

struct TItem {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool present = false;
};

uint16_t ReadUint16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The descriptor of one item; absent when its offset or length is 0 or it leaves the reply.
TItem ReadItem(const uint8_t* reply, std::size_t extent, std::size_t index)
{
    TItem item;
    const std::size_t at = kHeader + 4 * index;
    // A short reply only loses its later items: with 20 bytes received, descriptors 0 to 3 are
    // still read.
    if (at + 4 > extent)
        return item;
    item.offset = ReadUint16(reply + at);
    item.length = ReadUint16(reply + at + 2);
    // Both numbers are at most 65535 and are added as size_t, so the sum cannot wrap.
    item.present = item.offset != 0 && item.length != 0 && item.offset + item.length <= extent;
    return item;
}

// A text that ends at its NUL, or at the end of the reply when it has none.
std::string TextAt(const uint8_t* reply, std::size_t extent, std::size_t offset)
{
    const auto* begin = reinterpret_cast<const char*>(reply + offset);
    const auto* nul = static_cast<const char*>(std::memchr(begin, 0, extent - offset));
    return std::string(begin, nul ? static_cast<std::size_t>(nul - begin) : extent - offset);
}

void CopyItem(const uint8_t* reply, const TItem& item, void* field, std::size_t fieldSize, bool text)
{
    // A text is cut to one byte less than its field, so the last byte keeps the zero from the
    // clearing: a 32-byte serial holds 31 characters at most.
    if (item.present)
        std::memcpy(field, reply + item.offset, std::min(item.length, text ? fieldSize - 1 : fieldSize));
}

int32_t KindOf(const std::string& text)
{
    return text == "ZAVDevice_PenReader" ? 1 : text == "ZAVDevice_BookDisk" ? 2 : 0;
}

int32_t AudioFormatOf(const std::string& text)
{
    return text == "WAV" ? 1 : text == "MP3" ? 2 : text == "OGG" ? 4 : 0;
}

// "Key=Value;" pairs; a key or value longer than 31 characters drops its pair.
void ApplyAudioParameters(const std::string& list, ZavDeviceInfo* info)
{
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(';', start);
        end = end == std::string::npos ? list.size() : end;
        const std::string pair = list.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos || equals > kMaxPairPart || pair.size() - equals - 1 > kMaxPairPart)
            continue;
        const std::string key = pair.substr(0, equals);
        // Text that does not start with a number gives 0. The casts below keep the low 16 bits, so
        // a Channels value of 65538 becomes 2.
        const int value = std::atoi(pair.c_str() + equals + 1);
        if (key == "Channels")
            info->channels = static_cast<uint16_t>(value);
        else if (key == "SampleRate")
            info->sampleRate = value;
        else if (key == "Bitrate")
            info->bitrate = static_cast<uint16_t>(value);
    }
}

void ParseAudioParameters(const uint8_t* reply, std::size_t extent, const TItem* items, ZavDeviceInfo* info)
{
    // Reserved text at offset 90 with length 9 requires the list at 100; at another offset the
    // audio numbers stay zero.
    const TItem& list = items[kAudioParameters];
    const TItem& before = items[kReservedText];
    // The list is used only when it follows the reserved text and its NUL directly.
    if (!list.present || !before.present || list.offset != before.offset + before.length + 1)
        return;
    // One byte beyond the stated length is let in for the NUL if the reply still has it; TextAt
    // stops there when no NUL comes sooner.
    const std::size_t readable = std::min(list.length + 1, extent - list.offset);
    const std::string text = TextAt(reply, list.offset + readable, list.offset);
    ApplyAudioParameters(text, info);
}

} // namespace

void ParseDeviceInfo(const uint8_t* reply, std::size_t length, ZavDeviceInfo* info)
{
    if (!info)
        return;
    std::memset(info, 0, sizeof(*info));
    if (!reply || length < kHeader)
        return;
    const std::size_t extent = length;
    TItem items[kItems];
    for (std::size_t i = 0; i < kItems; ++i)
        items[i] = ReadItem(reply, extent, i);
    if (items[kKind].present)
        info->kind = KindOf(TextAt(reply, extent, items[kKind].offset));
    CopyItem(reply, items[kSerial], info->serial, sizeof(info->serial), true);
    CopyItem(reply, items[kModel], info->model, sizeof(info->model), true);
    const TItem& firmware = items[kFirmware];
    // The descriptor's length is not used as the size: four bytes are read, highest first, unlike
    // the little-endian descriptors, so 1, 2, 3, 4 gives 0x01020304.
    if (firmware.present && firmware.offset + 4 <= extent) {
        const uint8_t* b = reply + firmware.offset;
        info->firmware = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    }
    // Copied as raw bytes, so all 40 may be filled with no zero at the end.
    CopyItem(reply, items[kIdentifier], info->identifier, sizeof(info->identifier), false);
    CopyItem(reply, items[kVersion], info->version, sizeof(info->version), true);
    CopyItem(reply, items[kStoragePath], info->storagePath, sizeof(info->storagePath), true);
    if (items[kAudioFormat].present)
        info->audioFormat = AudioFormatOf(TextAt(reply, extent, items[kAudioFormat].offset));
    ParseAudioParameters(reply, extent, items, info);
}

} // namespace devicehub
