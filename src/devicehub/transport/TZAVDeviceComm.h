#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {
class TManualResetEvent;
}

namespace devicehub {

// A way to a pen: command frames out, reply frames back. A command frame is its total length as
// 16-bit little-endian (4) and the command; a reply frame is its total length, the command echoed
// and the payload. Exchanges on one transport never interleave.
class TZAVDeviceComm
{
public:
    static constexpr uint8_t kClosedKey = 255;
    static constexpr uint8_t kNoStatusSlot = 255;

    TZAVDeviceComm() = default;
    virtual ~TZAVDeviceComm() = default;
    TZAVDeviceComm(const TZAVDeviceComm&) = delete;
    TZAVDeviceComm& operator=(const TZAVDeviceComm&) = delete;

    virtual bool Receive(int* length, uint8_t* reply, int capacity) = 0;
    virtual bool Send(int length, const uint8_t* frame) = 0;
    // Sends the frame and takes its reply; true only when the reply echoes the frame's command.
    // The reply buffer is zeroed up to capacity first.
    virtual bool Exchange(int length, const uint8_t* frame, int* replyLength, uint8_t* reply, int capacity);
    // The same exchange; `taken` runs once it holds the transport, before the frame goes out, so
    // that every exchange asked for after that comes after this one.
    bool TakeAndExchange(int length, const uint8_t* frame, int* replyLength, uint8_t* reply, int capacity,
                         const std::function<void()>& taken);
    // The status poll's wait before its next poll: true when `run` was reset (the poll is to
    // stop). Here the poll period; a transport whose polls only read what the pen pushed may wait
    // for a push instead.
    virtual bool WaitBeforePoll(platform::TManualResetEvent& run, std::chrono::milliseconds period);

    // 255 while not open; 0 HID, 1 serial dongle, 'A' to 'Z' the pen's drive.
    uint8_t Key() const { return m_key.load(); }
    // Working state of the status poll: the pending status slot (255 none) and its countdown.
    uint8_t PendingStatusSlot() const { return m_pendingStatusSlot; }
    void SetPendingStatusSlot(uint8_t slot) { m_pendingStatusSlot = slot; }
    int8_t StatusCountdown() const { return m_statusCountdown; }
    void SetStatusCountdown(int8_t countdown) { m_statusCountdown = countdown; }

protected:
    void SetKey(uint8_t key) { m_key.store(key); }

private:
    std::atomic<uint8_t> m_key{kClosedKey};
    uint8_t m_pendingStatusSlot = kNoStatusSlot;
    int8_t m_statusCountdown = 0;
    std::mutex m_mutex;
};

} // namespace devicehub
