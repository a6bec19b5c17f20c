/*
 * Plays the hub's knowledge of connected pens: tests add and remove pens while the hub's thread
 * answers requests from the same table, all under one mutex. Handler captures this table by
 * pointer, so the table must outlive the hub that uses it. A request is turned into its reply in
 * place.
 */
#include "tests/device/TFakePenTable.h"

#include <algorithm>
#include <cstring>

namespace {

// A request arrives with its own parameters, such as the serial. They are removed first so that
// the reply carries only the new one.
void SetParam(TZAVIpcZmqMessageData& record, const void* data, std::size_t size)
{
    while (record.ParamCount() > 0)
        record.PopFirstParam();
    record.DropPayload();
    record.AppendParam(data, static_cast<std::uint32_t>(size));
}

std::string FirstParam(const TZAVIpcZmqMessageData& record)
{
    std::string text(record.FirstParamLength(), '\0');
    record.CopyFirstParam(&text[0], static_cast<std::uint32_t>(text.size()));
    return text;
}

} // namespace

// Builds the 776-byte block at fixed offsets. Strings are cut one byte short of their fields (31
// of 32, 511 of 512), so the zero fill always leaves a terminator.
std::vector<std::uint8_t> TFakePenTable::InfoBlock(const TPen& pen)
{
    std::vector<std::uint8_t> block(776, 0);
    const std::uint32_t firmware = 0x0102a0ff;
    const std::uint16_t channels = 2;
    const std::uint32_t rate = 44100;
    const std::uint16_t bitRate = 128;
    const std::int32_t format = 2;
    std::memcpy(&block[0], &pen.kind, 4);
    std::memcpy(&block[4], pen.serial.data(), std::min<std::size_t>(pen.serial.size(), 31));
    std::memcpy(&block[36], pen.model.data(), std::min<std::size_t>(pen.model.size(), 31));
    std::memcpy(&block[68], &firmware, 4);
    // Fills bytes 72 to 111 with a rising run that differs by pen: a base of 16 gives 16 to 55.
    // Values past 255 wrap.
    for (int i = 0; i < 40; ++i)
        block[72 + i] = static_cast<std::uint8_t>(pen.identifierBase + i);
    std::memcpy(&block[112], pen.version.data(), std::min<std::size_t>(pen.version.size(), 511));
    const std::string path = std::string(1, pen.drive) + ":\\Books";
    std::memcpy(&block[624], path.data(), path.size());
    std::memcpy(&block[752], &format, 4);
    std::memcpy(&block[756], &channels, 2);
    std::memcpy(&block[760], &rate, 4);
    std::memcpy(&block[764], &bitRate, 2);
    return block;
}

void TFakePenTable::Add(const TPen& pen)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A pen with a known serial replaces the old entry and moves to the end of the list, so
    // serials stay unique.
    m_pens.erase(std::remove_if(m_pens.begin(), m_pens.end(), [&](const TPen& p) { return p.serial == pen.serial; }),
                 m_pens.end());
    m_pens.push_back(pen);
}

void TFakePenTable::Remove(const std::string& serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pens.erase(std::remove_if(m_pens.begin(), m_pens.end(), [&](const TPen& p) { return p.serial == serial; }),
                 m_pens.end());
}

void TFakePenTable::SetListResult(int result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listResult = result;
}

void TFakePenTable::Ignore(int requestCode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ignored.push_back(requestCode);
}

TFakeDeviceHub::THandler TFakePenTable::Handler()
{
    return [this](TZAVIpcZmqMessageData& request) { return Answer(request); };
}

bool TFakePenTable::Answer(TZAVIpcZmqMessageData& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int code = request.RequestCode();
    // Returning false makes the hub send no reply, which lets a test see how the client handles
    // silence. The hub has recorded the request by then.
    if (std::find(m_ignored.begin(), m_ignored.end(), code) != m_ignored.end())
        return false;
    const std::string serial = request.ParamCount() ? FirstParam(request) : std::string();
    char letter = 0;
    request.GetInlineData(&letter, 1, 0, 1);
    // Code 20 looks a pen up by drive letter, the other codes by the serial in the first
    // parameter.
    const auto pen = std::find_if(m_pens.begin(), m_pens.end(),
                                  [&](const TPen& p) { return code == 20 ? p.drive == letter : p.serial == serial; });
    // Codes 6 to 20 give -3 when no pen matches; code 5 and codes outside that range start from 0.
    // Code 6 with an unknown serial thus returns -3 and leaves the parameters as they came.
    request.SetResultApi(pen == m_pens.end() && code != 5 && code > 4 && code < 21 ? -3 : 0);
    if (code == 5) {
        std::string list;
        for (const TPen& p : m_pens)
            list += p.serial + "\n";
        // The list has a fixed size, padded with zeros or cut. A 13-character serial takes 14
        // bytes with its newline, so 73 such pens fill 1022 of the 1024 bytes.
        list.resize(1024, '\0');
        SetParam(request, list.data(), list.size());
        // A stored -100 means that the number of pens is returned; another value is passed on as
        // it is, with the list still filled in.
        request.SetResultApi(m_listResult == -100 ? static_cast<int>(m_pens.size()) : m_listResult);
    } else if (code == 6 && pen != m_pens.end()) {
        const std::vector<std::uint8_t> block = InfoBlock(*pen);
        SetParam(request, block.data(), block.size());
    } else if (code == 19 && pen != m_pens.end()) {
        // The drive letter travels as its character code, so E comes back as 69.
        request.SetResultApi(pen->drive);
    } else if (code == 20 && pen != m_pens.end()) {
        request.SetInlineData(1, pen->serial.data(), 13);
    }
    return true;
}

// Takes the arguments of one recorded signal emission, the first of which must hold the record's
// bytes.
TDeviceEventRecord RecordOf(const QList<QVariant>& emitted)
{
    TDeviceEventRecord record;
    TDeviceEventRecord::FromBytes(emitted.at(0).toByteArray(), &record);
    return record;
}
