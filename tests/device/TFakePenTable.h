#pragma once

#include "tests/device/TFakeDeviceHub.h"

#include "device/TDeviceEventRecord.h"

#include <QList>
#include <QVariant>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The pens a stand-in devicehub knows, answering the device requests (list 5, info 6, drive 19,
// serial 20) as devicehub does. Thread-safe: tests change pens while the hub runs.
class TFakePenTable
{
public:
    struct TPen {
        std::string serial;
        char drive = 'E';
        std::string model = "ZAV-3705";
        std::string version = "V2.1 svn:4321;release";
        std::int32_t kind = 1;
        // The first of the identifier's bytes, which count up from it; another base, another pen.
        std::uint8_t identifierBase = 0xA0;
    };

    static std::vector<std::uint8_t> InfoBlock(const TPen& pen);

    void Add(const TPen& pen);
    void Remove(const std::string& serial);
    // resultApi of the device list; by default the number of pens.
    void SetListResult(int result);
    // Requests with this code are never answered.
    void Ignore(int requestCode);
    TFakeDeviceHub::THandler Handler();

private:
    bool Answer(TZAVIpcZmqMessageData& request);

    std::mutex m_mutex;
    std::vector<TPen> m_pens;
    int m_listResult = -100;
    std::vector<int> m_ignored;
};

// The record that a TZAVDeviceProcessor::DeviceEvent signal carried, as a signal spy holds it.
TDeviceEventRecord RecordOf(const QList<QVariant>& emitted);
