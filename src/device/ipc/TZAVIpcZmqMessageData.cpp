/*
 * Holds one link message as plain fields and converts it to and from its wire bytes. Serial and
 * WireBytes both write through WriteWire, and both Parse forms end in the one that checks raw
 * bytes before it sets a field. The payload works as a queue of length-prefixed parameters:
 * AppendParam adds at the back, FirstParamLength and CopyFirstParam look at the front, and
 * PopFirstParam removes from there, each change keeping m_paramCount in step. SetPayload and
 * DropPayload change the bytes alone and leave that count as it is.
 */
#include "device/ipc/TZAVIpcZmqMessageData.h"

#include "device/ipc/LittleEndian.h"
#include "platform/Process.h"
#include "platform/Thread.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <zmq.hpp>

namespace {

// Wire offsets of the header fields.
constexpr std::size_t kOffProcessId = 50;
// Each offset is the one before it plus that field's width: 50 + 4 = 54 here, and the 4-byte
// length at 208 ends at 212, which is kHeaderSize.
constexpr std::size_t kOffThreadId = 54;
constexpr std::size_t kOffTime = 58;
constexpr std::size_t kOffGuid = 66;
constexpr std::size_t kOffRequestCode = 130;
constexpr std::size_t kOffResult = 134;
constexpr std::size_t kOffResultApi = 138;
constexpr std::size_t kOffParamCount = 142;
constexpr std::size_t kOffInline = 144;
constexpr std::size_t kOffPayloadLength = 208;

using ipc::GetLe;
using ipc::PutLe;

// Narrows to 32 unsigned bits first, so the top bit becomes the sign: four bytes of 0xFF give -1.
std::int32_t GetInt32(const std::uint8_t* in)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(GetLe(in, 4)));
}

} // namespace

TZAVIpcZmqMessageData::TZAVIpcZmqMessageData() = default;

TZAVIpcZmqMessageData::TZAVIpcZmqMessageData(TZAVIpcZmqMessageData&& other) noexcept : TZAVIpcZmqMessageData()
{
    *this = std::move(other);
}

TZAVIpcZmqMessageData& TZAVIpcZmqMessageData::operator=(TZAVIpcZmqMessageData&& other) noexcept
{
    // Without this test a move onto itself would end in Clear and lose the record.
    if (this == &other)
        return *this;
    std::memcpy(m_ipcName, other.m_ipcName, kNameSize);
    m_processId = other.m_processId;
    m_threadId = other.m_threadId;
    m_time = other.m_time;
    std::memcpy(m_requestGuid, other.m_requestGuid, kGuidFieldSize);
    m_requestCode = other.m_requestCode;
    m_result = other.m_result;
    m_resultApi = other.m_resultApi;
    std::memcpy(m_inlineData, other.m_inlineData, kInlineSize);
    m_paramCount = other.m_paramCount;
    m_payload = std::move(other.m_payload);
    // The source becomes an empty record, so its old header fields do not stay behind without
    // their payload.
    other.Clear();
    return *this;
}

void TZAVIpcZmqMessageData::Clear()
{
    std::memset(m_ipcName, 0, kNameSize);
    m_processId = 0;
    m_threadId = 0;
    m_time = 0;
    std::memset(m_requestGuid, 0, kGuidFieldSize);
    m_requestCode = 0;
    m_result = 0;
    m_resultApi = 0;
    std::memset(m_inlineData, 0, kInlineSize);
    m_paramCount = 0;
    DropPayload();
}

void TZAVIpcZmqMessageData::DropPayload()
{
    // The swap gives the buffer back, while clear() would keep its capacity for as long as the
    // record lives.
    std::vector<std::uint8_t>().swap(m_payload);
}

void TZAVIpcZmqMessageData::DropParams()
{
    m_paramCount = 0;
    DropPayload();
}

// The caller must provide WireSize() bytes at out, as the room is not checked here. Fields go to
// fixed offsets one by one, so padding inside the class does not reach the wire.
void TZAVIpcZmqMessageData::WriteWire(std::uint8_t* out) const
{
    std::memcpy(out, m_ipcName, kNameSize);
    PutLe(out + kOffProcessId, m_processId, 4);
    PutLe(out + kOffThreadId, m_threadId, 4);
    PutLe(out + kOffTime, static_cast<std::uint64_t>(m_time), 8);
    std::memcpy(out + kOffGuid, m_requestGuid, kGuidFieldSize);
    PutLe(out + kOffRequestCode, static_cast<std::uint32_t>(m_requestCode), 4);
    PutLe(out + kOffResult, static_cast<std::uint32_t>(m_result), 4);
    PutLe(out + kOffResultApi, static_cast<std::uint32_t>(m_resultApi), 4);
    PutLe(out + kOffParamCount, m_paramCount, 2);
    std::memcpy(out + kOffInline, m_inlineData, kInlineSize);
    PutLe(out + kOffPayloadLength, PayloadLength(), 4);
    if (!m_payload.empty())
        std::memcpy(out + kHeaderSize, m_payload.data(), m_payload.size());
}

std::vector<std::uint8_t> TZAVIpcZmqMessageData::WireBytes() const
{
    std::vector<std::uint8_t> bytes(WireSize());
    WriteWire(bytes.data());
    return bytes;
}

int TZAVIpcZmqMessageData::Serial(zmq::message_t* message)
{
    if (!message)
        return -1;
    const std::size_t size = WireSize();
    message->rebuild(size);
    WriteWire(static_cast<std::uint8_t*>(message->data()));
    if (message->size() != size) {
        Clear();
        throw std::runtime_error("TZAVIpcZmqMessageData::Serial iCheck != iSize");
    }
    return 0;
}

int TZAVIpcZmqMessageData::Parse(const zmq::message_t* message)
{
    if (!message)
        return kNoMessage;
    return Parse(message->data(), message->size());
}

int TZAVIpcZmqMessageData::Parse(const void* data, std::size_t size)
{
    if (!data)
        return kNoMessage;
    const auto* in = static_cast<const std::uint8_t*>(data);
    if (size < kHeaderSize)
        return kShorterThanHeader;
    const auto payloadLength = static_cast<std::uint32_t>(GetLe(in + kOffPayloadLength, 4));
    // The sum is made in 64 bits, because 212 plus a length near 4294967295 would wrap in 32 bits
    // and pass. Extra bytes are ignored: 230 bytes with a stated length of 10 need 222 and give a
    // 10-byte payload.
    if (static_cast<std::uint64_t>(size) < static_cast<std::uint64_t>(kHeaderSize) + payloadLength)
        return kShorterThanPayload;
    // Reached only when the stated bytes are really there; an oversize length on a short message
    // is reported as kShorterThanPayload.
    if (payloadLength > kMaxPayload)
        return kPayloadTooLarge;
    const auto paramCount = static_cast<std::uint16_t>(GetLe(in + kOffParamCount, 2));

    std::memcpy(m_ipcName, in, kNameSize);
    m_processId = static_cast<std::uint32_t>(GetLe(in + kOffProcessId, 4));
    m_threadId = static_cast<std::uint32_t>(GetLe(in + kOffThreadId, 4));
    m_time = static_cast<std::int64_t>(GetLe(in + kOffTime, 8));
    std::memcpy(m_requestGuid, in + kOffGuid, kGuidFieldSize);
    m_requestCode = GetInt32(in + kOffRequestCode);
    m_result = GetInt32(in + kOffResult);
    m_resultApi = GetInt32(in + kOffResultApi);
    m_paramCount = paramCount;
    std::memcpy(m_inlineData, in + kOffInline, kInlineSize);
    m_payload.assign(in + kHeaderSize, in + kHeaderSize + payloadLength);
    return 0;
}

void TZAVIpcZmqMessageData::SetPayload(const void* data, std::uint32_t length)
{
    if (length > kMaxPayload)
        throw std::length_error("TZAVIpcZmqMessageData::SetPayload payload too large");
    // The old bytes are freed before the copy, so data must not point into this record's own
    // payload. Null data or length 0 leaves the payload empty.
    DropPayload();
    if (data && length > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_payload.assign(bytes, bytes + length);
    }
}

bool TZAVIpcZmqMessageData::AppendParam(const void* data, std::uint32_t length)
{
    // 65535 is the most a 16-bit count holds; one more would wrap it to 0. Null data is accepted
    // with length 0, which appends just a prefix.
    if (m_paramCount >= kMaxParams || (length > 0 && !data))
        return false;
    // The prefix counts towards the limit, so a single parameter can have at most 10485760 - 4 =
    // 10485756 bytes.
    if (static_cast<std::uint64_t>(PayloadLength()) + 4 + length > kMaxPayload)
        return false;
    std::uint8_t prefix[4];
    PutLe(prefix, length, 4);
    m_payload.insert(m_payload.end(), prefix, prefix + 4);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (length > 0)
        m_payload.insert(m_payload.end(), bytes, bytes + length);
    ++m_paramCount;
    return true;
}

std::uint32_t TZAVIpcZmqMessageData::FirstParamLength() const
{
    // Four bytes or fewer leave no room for data behind the prefix, so the length is 0 whatever
    // the prefix says.
    if (m_paramCount == 0 || m_payload.size() <= 4)
        return 0;
    const std::int32_t n = GetInt32(m_payload.data());
    // The data must fit behind its prefix: in a 10-byte payload a length of 6 passes, as 6 + 4 =
    // 10, while 7 counts as 0.
    if (n < 0 || static_cast<std::uint64_t>(n) + 4 > m_payload.size())
        return 0;
    return static_cast<std::uint32_t>(n);
}

void TZAVIpcZmqMessageData::PopFirstParam()
{
    if (m_paramCount == 0)
        return;
    // A malformed length counts as 0; never drop more than the payload holds.
    const std::size_t skip = std::min<std::size_t>(m_payload.size(), 4 + std::size_t(FirstParamLength()));
    --m_paramCount;
    // Bytes behind the last parameter go with it. When the bytes run out first, the count stays
    // above 0 and the remaining parameters read as length 0.
    if (m_paramCount == 0 || skip >= m_payload.size()) {
        DropPayload();
        return;
    }
    // With parameters of 3 and 5 bytes the payload has 16 bytes; skip is 4 + 3 = 7, and the 9
    // bytes of the second move to the front.
    m_payload.erase(m_payload.begin(), m_payload.begin() + static_cast<std::ptrdiff_t>(skip));
}

std::uint32_t TZAVIpcZmqMessageData::CopyFirstParam(void* destination, std::uint32_t capacity) const
{
    const std::uint32_t n = FirstParamLength();
    // The copy is all or nothing. A result of 0 can mean no destination, too little capacity, or
    // an empty or malformed parameter.
    if (!destination || n == 0 || capacity < n)
        return 0;
    std::memcpy(destination, m_payload.data() + 4, n);
    return n;
}

bool TZAVIpcZmqMessageData::GetInlineData(void* destination, std::size_t capacity, std::size_t offset,
                                          std::size_t length) const
{
    // Testing offset first keeps the subtraction from wrapping below zero. Offset 60 leaves 4
    // bytes, so length 4 passes and 5 is refused.
    if (!destination || length > capacity || offset > kInlineSize || length > kInlineSize - offset)
        return false;
    std::memcpy(destination, m_inlineData + offset, length);
    return true;
}

bool TZAVIpcZmqMessageData::SetInlineData(std::size_t offset, const void* data, std::size_t length)
{
    if ((length > 0 && !data) || offset > kInlineSize || length > kInlineSize - offset)
        return false;
    if (length > 0)
        std::memcpy(m_inlineData + offset, data, length);
    return true;
}

void TZAVIpcZmqMessageData::SetIpcName(const std::string& name)
{
    std::memset(m_ipcName, 0, kNameSize);
    // A name of 50 bytes or more fills the field without an ending zero, and a longer one is cut.
    // IpcName therefore limits its search to the field and takes all 50 bytes when it finds no
    // zero.
    std::memcpy(m_ipcName, name.data(), std::min(name.size(), kNameSize));
}

std::string TZAVIpcZmqMessageData::IpcName() const
{
    const void* zero = std::memchr(m_ipcName, 0, kNameSize);
    const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - m_ipcName) : kNameSize;
    return std::string(m_ipcName, length);
}

void TZAVIpcZmqMessageData::StampProcessId()
{
    m_processId = static_cast<std::uint32_t>(platform::CurrentProcessId());
}

void TZAVIpcZmqMessageData::StampThreadId()
{
    m_threadId = static_cast<std::uint32_t>(platform::CurrentThreadId());
}

void TZAVIpcZmqMessageData::StampTime()
{
    m_time = static_cast<std::int64_t>(std::time(nullptr));
}

void TZAVIpcZmqMessageData::SetGuid(const std::uint8_t (&guid)[kGuidSize])
{
    // Sets the first 16 of the field's 64 bytes; the other 48 keep their content and still go on
    // the wire.
    std::memcpy(m_requestGuid, guid, kGuidSize);
}

void TZAVIpcZmqMessageData::GetGuid(std::uint8_t (&guid)[kGuidSize]) const
{
    std::memcpy(guid, m_requestGuid, kGuidSize);
}

bool TZAVIpcZmqMessageData::SameRequest(const TZAVIpcZmqMessageData& other) const
{
    // Compares only the 16 bytes that SetGuid writes, while operator== compares all 64, so two
    // records can be the same request and still be unequal.
    return m_requestCode == other.m_requestCode && std::memcmp(m_requestGuid, other.m_requestGuid, kGuidSize) == 0;
}

bool TZAVIpcZmqMessageData::operator==(const TZAVIpcZmqMessageData& other) const
{
    return std::memcmp(m_ipcName, other.m_ipcName, kNameSize) == 0 && m_processId == other.m_processId
           && m_threadId == other.m_threadId && m_time == other.m_time
           && std::memcmp(m_requestGuid, other.m_requestGuid, kGuidFieldSize) == 0
           && m_requestCode == other.m_requestCode && m_result == other.m_result && m_resultApi == other.m_resultApi
           && std::memcmp(m_inlineData, other.m_inlineData, kInlineSize) == 0 && m_paramCount == other.m_paramCount
           && m_payload == other.m_payload;
}
