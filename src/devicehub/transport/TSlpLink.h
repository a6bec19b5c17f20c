#pragma once

#include "devicehub/transport/SlpPacket.h"
#include "devicehub/transport/TSlpReceiver.h"
#include "platform/TClock.h"
#include "platform/TPeriodicTimer.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace devicehub {

// The packet link of one transport. Replies ('S' messages) collect in channel 0, pushed data ('P'
// messages) in channel 1, and the first acknowledgement, negative acknowledgement or reset after
// a transmission is that transmission's answer (pushes and replies meanwhile go to their channels). Every received
// packet keeps the pen alive for 2 to 3 periods of the 2000 ms tick. SlpOnBytes runs on the transport's read thread;
// senders run on one thread at a time (the transport's lock), and their packets and the acknowledgements of the read
// thread never interleave on the wire. Results are the link's int codes.
class TSlpLink
{
public:
    using TByteWriter = std::function<void(const uint8_t*, std::size_t)>;
    enum EChannel { kReplies = 0, kPushed = 1 };

    explicit TSlpLink(platform::TClock& clock);
    ~TSlpLink();
    TSlpLink(const TSlpLink&) = delete;
    TSlpLink& operator=(const TSlpLink&) = delete;

    // 0 open; 5 without a writer.
    int SlpOpen(TByteWriter writer, int ackTimeoutMs, bool pauseBeforeData);
    void SlpClose();
    // The other end is gone: every wait ends now, and every later transmission fails at once.
    void SlpAbort();
    bool Aborted() const;
    void SlpResetReceiver();
    // 1 when every packet of the message was acknowledged, else 0.
    int SlpSend(const uint8_t* message, std::size_t length);
    // 0 acknowledged; 2 no valid answer after 5 attempts; 3 the pen reset the link.
    int SlpTransmit(const std::vector<uint8_t>& packet, int timeoutMs);
    // 1 when the pen acknowledged the reset.
    int SlpReset();
    // In: *capacity; out: the message length. 0 copied; 2 longer than the capacity (dropped);
    // 3 nothing in time; 5 no destination or no such channel.
    int SlpWaitMessage(int channel, uint8_t* destination, std::size_t* capacity, int timeoutMs);
    // Waits until a pushed message is there, at most `longest`; true when one is.
    bool WaitPushed(std::chrono::milliseconds longest);
    // Chunks of 1 to 512 bytes; every packet completed in it is handled in order. 1 when one was.
    int SlpOnBytes(const uint8_t* bytes, std::size_t length);

    int AliveCount() const;
    // Changes on every reset of the link and whenever the pen has fallen silent, so that what was
    // learnt from the pen before is not trusted any more.
    uint64_t Generation() const;
    int AckTimeoutMs() const { return m_ackTimeoutMs; }

private:
    struct TReplyChannel {
        std::vector<uint8_t> bytes;
        bool complete = false;
    };
    struct TPushedChannel {
        std::vector<uint8_t> assembling;
        std::deque<std::vector<uint8_t>> messages;
        std::size_t count = 0;
    };
    using TAnswers = std::vector<std::vector<uint8_t>>;

    void OnAliveTick();
    void ResetReceiverLocked();
    void HandlePacket(const TSlpPacket& packet, TAnswers* answers);
    bool SlpCheckPacket(const TSlpPacket& packet, bool* repeat);
    void StoreReply(const TSlpPacket& packet, bool repeat);
    void StorePushed(const TSlpPacket& packet);
    int TakeReply(uint8_t* destination, std::size_t* capacity);
    int TakePushed(uint8_t* destination, std::size_t* capacity);
    void WritePacket(const uint8_t* bytes, std::size_t length);

    platform::TClock& m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::mutex m_writeMutex;
    TByteWriter m_writer;
    int m_ackTimeoutMs = 0;
    bool m_pause = false;
    std::size_t m_packetLimit = kSlpPacketLimit;
    TSlpReceiver m_receiver;
    TReplyChannel m_replies;
    TPushedChannel m_pushed;
    TSlpPacket m_answer;
    bool m_answerReady = false;
    bool m_awaitingAnswer = false;
    bool m_aborted = false;
    int m_lastType = -1;
    int m_lastSequence = -1;
    int m_alive = 0;
    uint64_t m_generation = 0;
    std::unique_ptr<platform::TPeriodicTimer> m_timer;
};

} // namespace devicehub
