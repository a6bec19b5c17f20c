/*
 * Packs a device event into one flat byte block and back, so that TDeviceManager::OnDeviceEvent
 * can receive it as a single QByteArray.
 */
#include "device/TDeviceEventRecord.h"

#include <cstring>

namespace {
constexpr int kHeaderSize = 12;
}

QByteArray TDeviceEventRecord::ToBytes() const
{
    QByteArray bytes(kHeaderSize, '\0');
    const std::int32_t length = payload.size();
    std::memcpy(bytes.data(), &type, 4);
    std::memcpy(bytes.data() + 4, &handle, 4);
    std::memcpy(bytes.data() + 8, &length, 4);
    bytes.append(payload);
    return bytes;
}

bool TDeviceEventRecord::FromBytes(const QByteArray& bytes, TDeviceEventRecord* record)
{
    if (bytes.size() < kHeaderSize)
        return false;
    std::int32_t length = 0;
    std::memcpy(&length, bytes.constData() + 8, 4);
    // The fields are copied after this check, so a refused block leaves *record untouched; exactly
    // 12 bytes with length 0 give an empty payload.
    if (length < 0 || bytes.size() - kHeaderSize != length)
        return false;
    std::memcpy(&record->type, bytes.constData(), 4);
    std::memcpy(&record->handle, bytes.constData() + 4, 4);
    record->payload = bytes.mid(kHeaderSize);
    return true;
}
