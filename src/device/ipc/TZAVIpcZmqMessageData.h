#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zmq {
class message_t;
}

// One message of the device link: requests, replies, device events and heartbeats. On the wire it
// is a packed little-endian 212-byte header followed by a payload of parameters, each a signed
// 32-bit length and that many bytes, carried as one ZeroMQ frame. Everything read from the wire is
// bounded: Parse refuses short and oversize messages and leaves the record as it was; a parameter
// whose length does not fit the payload is read as length 0, so the receiver can answer it.
// A record is a plain value owned by one thread at a time.
class TZAVIpcZmqMessageData
{
public:
    static constexpr std::uint32_t kHeaderSize = 212;
    static constexpr std::uint32_t kMaxPayload = 10485760;
    static constexpr std::uint16_t kMaxParams = 65535;
    static constexpr std::size_t kNameSize = 50;
    static constexpr std::size_t kGuidFieldSize = 64;
    static constexpr std::size_t kGuidSize = 16;
    static constexpr std::size_t kInlineSize = 64;

    // Parse results besides 0.
    static constexpr int kNoMessage = -1;
    static constexpr int kShorterThanHeader = -2;
    static constexpr int kShorterThanPayload = -3;
    static constexpr int kPayloadTooLarge = -4;

    TZAVIpcZmqMessageData();
    TZAVIpcZmqMessageData(const TZAVIpcZmqMessageData& other) = default;
    TZAVIpcZmqMessageData(TZAVIpcZmqMessageData&& other) noexcept;
    TZAVIpcZmqMessageData& operator=(const TZAVIpcZmqMessageData& other) = default;
    TZAVIpcZmqMessageData& operator=(TZAVIpcZmqMessageData&& other) noexcept;
    ~TZAVIpcZmqMessageData() = default;

    void Clear();
    // Rebuilds the message with the wire form; -1 without a message. Throws zmq::error_t when
    // ZeroMQ fails.
    int Serial(zmq::message_t* message);
    int Parse(const zmq::message_t* message);
    int Parse(const void* data, std::size_t size);
    std::vector<std::uint8_t> WireBytes() const;

    // Throws std::length_error above kMaxPayload (the record is then unchanged).
    void SetPayload(const void* data, std::uint32_t length);
    // False (nothing changed) at 65535 parameters or when the payload would pass its limit.
    bool AppendParam(const void* data, std::uint32_t length);
    void PopFirstParam();
    std::uint32_t FirstParamLength() const;
    std::uint32_t CopyFirstParam(void* destination, std::uint32_t capacity) const;
    bool GetInlineData(void* destination, std::size_t capacity, std::size_t offset, std::size_t length) const;
    bool SetInlineData(std::size_t offset, const void* data, std::size_t length);
    void DropPayload();
    // No parameters and no payload bytes left.
    void DropParams();

    void SetIpcName(const std::string& name);
    std::string IpcName() const;
    void StampProcessId();
    void StampThreadId();
    void StampTime();
    void SetProcessId(std::uint32_t value) { m_processId = value; }
    void SetThreadId(std::uint32_t value) { m_threadId = value; }
    void SetTime(std::int64_t value) { m_time = value; }
    void SetGuid(const std::uint8_t (&guid)[kGuidSize]);
    void GetGuid(std::uint8_t (&guid)[kGuidSize]) const;
    bool SameRequest(const TZAVIpcZmqMessageData& other) const;
    void SetRequestCode(std::int32_t value) { m_requestCode = value; }
    void SetResult(std::int32_t value) { m_result = value; }
    void SetResultApi(std::int32_t value) { m_resultApi = value; }

    std::uint32_t ProcessId() const { return m_processId; }
    std::uint32_t ThreadId() const { return m_threadId; }
    std::int64_t Time() const { return m_time; }
    std::int32_t RequestCode() const { return m_requestCode; }
    std::int32_t Result() const { return m_result; }
    std::int32_t ResultApi() const { return m_resultApi; }
    std::uint16_t ParamCount() const { return m_paramCount; }
    std::uint32_t PayloadLength() const { return static_cast<std::uint32_t>(m_payload.size()); }
    const std::uint8_t* Payload() const { return m_payload.data(); }
    std::uint32_t WireSize() const { return kHeaderSize + PayloadLength(); }

    bool operator==(const TZAVIpcZmqMessageData& other) const;
    bool operator!=(const TZAVIpcZmqMessageData& other) const { return !(*this == other); }

private:
    void WriteWire(std::uint8_t* out) const;

    char m_ipcName[kNameSize] = {};
    std::uint32_t m_processId = 0;
    std::uint32_t m_threadId = 0;
    std::int64_t m_time = 0;
    std::uint8_t m_requestGuid[kGuidFieldSize] = {};
    std::int32_t m_requestCode = 0;
    std::int32_t m_result = 0;
    std::int32_t m_resultApi = 0;
    std::uint8_t m_inlineData[kInlineSize] = {};
    std::uint16_t m_paramCount = 0;
    std::vector<std::uint8_t> m_payload;
};
