/*
 * Cuts messages into acknowledged packets on the sending side and puts received packets together
 * into messages on the other. A sender writes a packet and sleeps on m_changed; the read thread
 * feeds bytes to the receiver, and either hands the packet to that sender as its answer or checks
 * it, answers it and stores its payload. Waiting readers sleep on the same condition variable.
 * m_mutex guards the link's state and m_writeMutex the writer; where both are needed, m_writeMutex
 * is taken first. SlpOpen must supply a writer before anything reaches the wire.
 */
#include "devicehub/transport/TSlpLink.h"

#include "devicehub/transport/PacketDump.h"
#include "devicehub/transport/SlpVerdict.h"

#include <cstring>

namespace devicehub {
namespace {

constexpr std::size_t kChannelSize = 2048;
constexpr std::size_t kMaxChunk = 512;
constexpr int kAttempts = 5;
constexpr int kAliveTicks = 3;
constexpr std::chrono::milliseconds kAlivePeriod(2000);

} // namespace

TSlpLink::TSlpLink(platform::TClock& clock) : m_clock(clock) {}

TSlpLink::~TSlpLink()
{
    SlpClose();
}

int TSlpLink::SlpOpen(TByteWriter writer, int ackTimeoutMs, bool pauseBeforeData)
{
    // The tick locks m_mutex, so the old timer is ended while this thread holds neither lock.
    m_timer.reset();
    m_timer = m_clock.StartPeriodic(kAlivePeriod, [this] { OnAliveTick(); });
    int result = 5;
    {
        // Holding the write mutex as well means that no packet is halfway through the old writer
        // while it is replaced.
        std::lock_guard<std::mutex> writeLock(m_writeMutex);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies = TReplyChannel();
        m_pushed = TPushedChannel();
        m_answerReady = false;
        if (writer) {
            m_writer = std::move(writer);
            m_packetLimit = kSlpPacketLimit;
            m_alive = 0;
            ResetReceiverLocked();
            result = 0;
        }
        m_ackTimeoutMs = ackTimeoutMs;
        m_pause = pauseBeforeData;
        m_aborted = false;
    }
    return result;
}

void TSlpLink::SlpClose()
{
    m_timer.reset();
    std::lock_guard<std::mutex> writeLock(m_writeMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies = TReplyChannel();
    m_pushed = TPushedChannel();
    m_writer = nullptr;
}

void TSlpLink::SlpAbort()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_aborted = true;
    }
    // Senders and readers wait here with different conditions, so all are woken and each checks
    // its own.
    m_changed.notify_all();
}

bool TSlpLink::Aborted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_aborted;
}

void TSlpLink::SlpResetReceiver()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ResetReceiverLocked();
}

// The caller holds m_mutex. Half-received packets, untaken replies and queued pushes are all lost,
// and the new generation tells users of the link so.
void TSlpLink::ResetReceiverLocked()
{
    m_lastType = -1;
    // With -1 as the last sequence, the next packet has to start a message at sequence 0.
    m_lastSequence = -1;
    m_receiver.Reset();
    m_replies = TReplyChannel();
    m_pushed = TPushedChannel();
    m_answerReady = false;
    ++m_generation;
}

int TSlpLink::SlpSend(const uint8_t* message, std::size_t length)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A reply left over from an earlier request must not be taken for the reply to this one.
        m_replies = TReplyChannel();
    }
    std::size_t offset = 0;
    uint16_t sequence = 0;
    // The body runs before the length is tested, so an empty message still sends one packet.
    // Numbering starts at 0 again for each message.
    do {
        std::size_t taken = 0;
        const std::vector<uint8_t> packet = SlpBuildPacket(kSlpData, sequence, message + offset, length - offset,
                                                           m_packetLimit, &taken);
        // Pauses before each packet, not just the first, for as long as the acknowledgement
        // timeout.
        if (m_pause && !Aborted())
            m_clock.Sleep(std::chrono::milliseconds(m_ackTimeoutMs));
        if (SlpTransmit(packet, m_ackTimeoutMs) != 0)
            return 0;
        offset += taken;
        sequence = SlpNextSequence(sequence);
    } while (offset < length);
    return 1;
}

int TSlpLink::SlpTransmit(const std::vector<uint8_t>& packet, int timeoutMs)
{
    if (packet.size() < 4)
        return 2;
    // Without a timeout the packet is written once and reported as sent, with no answer awaited.
    if (timeoutMs <= 0) {
        WritePacket(packet.data(), packet.size());
        return 0;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        {
            // Armed before the write: only the first packet after it is this attempt's answer.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_aborted)
                return 2;
            m_answerReady = false;
            m_awaitingAnswer = true;
        }
        WritePacket(packet.data(), packet.size());
        std::unique_lock<std::mutex> lock(m_mutex);
        // The timeout applies to each attempt: at 200 ms, a silent pen costs about one second over
        // the five attempts. A refusal or a wrong sequence ends the wait early and leads straight
        // to the next attempt.
        const bool answered = m_clock.WaitFor(m_changed, lock, std::chrono::milliseconds(timeoutMs), [this] {
            return m_answerReady || m_aborted;
        }) && m_answerReady;
        m_awaitingAnswer = false;
        m_answerReady = false;
        // An abort wins even over an answer that arrived in the same moment.
        if (m_aborted)
            return 2;
        // m_answer is read in place, which needs the lock that is still held here; the read thread
        // could overwrite it otherwise.
        const ESlpVerdict verdict = SlpJudgeAnswer(packet.data(), answered ? &m_answer : nullptr);
        if (verdict == ESlpVerdict::Accepted)
            return 0;
        // The pen has forgotten the message so far, so resending this packet alone would not help;
        // the receiving side starts afresh too.
        if (verdict == ESlpVerdict::PenReset) {
            ResetReceiverLocked();
            return 3;
        }
    }
    return 2;
}

int TSlpLink::SlpReset()
{
    const int result = SlpTransmit(SlpResetPacket(), m_ackTimeoutMs);
    // The receiving side is cleared whether or not the pen acknowledged.
    SlpResetReceiver();
    return result == 0 ? 1 : 0;
}

int TSlpLink::SlpWaitMessage(int channel, uint8_t* destination, std::size_t* capacity, int timeoutMs)
{
    if (!destination || !capacity || (channel != kReplies && channel != kPushed))
        return 5;
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto ready = [this, channel] {
        return channel == kReplies ? m_replies.complete : !m_pushed.messages.empty();
    };
    // A timeout of 0 or less only looks. After an abort, a message that is already there is still
    // handed over.
    const bool arrived = timeoutMs > 0 ? m_clock.WaitFor(m_changed, lock, std::chrono::milliseconds(timeoutMs),
                                                         [this, &ready] { return ready() || m_aborted; })
                                             && ready()
                                       : ready();
    if (!arrived)
        return 3;
    return channel == kReplies ? TakeReply(destination, capacity) : TakePushed(destination, capacity);
}

bool TSlpLink::WaitPushed(std::chrono::milliseconds longest)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The message stays queued; SlpWaitMessage takes it out.
    return m_clock.WaitFor(m_changed, lock, longest, [this] { return !m_pushed.messages.empty() || m_aborted; })
           && !m_pushed.messages.empty();
}

// Runs with m_mutex held. The reply leaves the channel before its size is compared, so one that is
// too long cannot be fetched again with a larger buffer.
int TSlpLink::TakeReply(uint8_t* destination, std::size_t* capacity)
{
    std::vector<uint8_t> message;
    message.swap(m_replies.bytes);
    m_replies.complete = false;
    if (message.size() > *capacity)
        return 2;
    std::memcpy(destination, message.data(), message.size());
    *capacity = message.size();
    return 0;
}

int TSlpLink::TakePushed(uint8_t* destination, std::size_t* capacity)
{
    const std::vector<uint8_t> message = std::move(m_pushed.messages.front());
    m_pushed.messages.pop_front();
    // Gives the bytes back to the channel's limit, also when the message turns out too long for
    // the caller.
    m_pushed.count -= message.size();
    if (message.size() > *capacity)
        return 2;
    std::memcpy(destination, message.data(), message.size());
    *capacity = message.size();
    return 0;
}

int TSlpLink::SlpOnBytes(const uint8_t* bytes, std::size_t length)
{
    // A chunk outside the limits is ignored whole, not cut to size.
    if (!bytes || length < 1 || length > kMaxChunk)
        return 0;
    bool completed = false;
    TAnswers answers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::size_t i = 0; i < length; ++i) {
            if (m_receiver.Feed(bytes[i])) {
                completed = true;
                HandlePacket(m_receiver.Packet(), &answers);
            }
        }
    }
    // Written after m_mutex is released: taking the write mutex while holding it would reverse the
    // order used by SlpOpen and SlpClose and could deadlock.
    for (const std::vector<uint8_t>& answer : answers)
        WritePacket(answer.data(), answer.size());
    return completed ? 1 : 0;
}

void TSlpLink::HandlePacket(const TSlpPacket& packet, TAnswers* answers)
{
    // Set before the packet is checked, so a damaged packet also counts as a sign of life.
    m_alive = kAliveTicks;
    DumpReceivedPacket(packet);
    // Only an answer ends a transmission's wait; the pen sends a push or a reply once, so they
    // take their usual way whatever the link waits for.
    const bool answer = packet.type == kSlpAck || packet.type == kSlpNak || packet.type == kSlpReset;
    if (m_awaitingAnswer && answer) {
        m_answer = packet;
        m_answerReady = true;
        // Later answers in the same chunk no longer belong to the transmission and cannot
        // overwrite m_answer.
        m_awaitingAnswer = false;
        m_changed.notify_all();
        return;
    }
    bool repeat = false;
    if (!SlpCheckPacket(packet, &repeat)) {
        answers->push_back(SlpBuildAnswer(kSlpNak, packet.sequenceHigh, packet.sequenceLow));
        return;
    }
    if (packet.type == kSlpPushed) {
        StorePushed(packet);
    } else if (packet.type == kSlpReset) {
        ResetReceiverLocked();
        answers->push_back(SlpResetAckPacket());
    } else if (packet.type == kSlpData) {
        // A repeated packet is acknowledged again, since the pen may have missed the first
        // acknowledgement; StoreReply then skips its payload.
        answers->push_back(SlpBuildAnswer(kSlpAck, packet.sequenceHigh, packet.sequenceLow));
        StoreReply(packet, repeat);
    }
}

bool TSlpLink::SlpCheckPacket(const TSlpPacket& packet, bool* repeat)
{
    *repeat = false;
    if (packet.length == 0 || SlpPacketChecksum(packet) != packet.checksum)
        return false;
    // The sequence only continues within one packet type; a change of type expects 0.
    const int last = packet.type == m_lastType ? m_lastSequence : -1;
    const int sequence = packet.Sequence();
    // After sequence 4 with more to come, a second 4 is a repeat, the successor of 4 is accepted
    // and anything else is refused.
    if (last >= 0 && sequence == last)
        *repeat = true;
    else if (sequence != (last < 0 ? 0 : SlpNextSequence(static_cast<uint16_t>(last))))
        return false;
    m_lastType = packet.type;
    // The last packet of a message clears the memory, so the following message must begin at 0.
    m_lastSequence = packet.More() ? sequence : -1;
    return true;
}

void TSlpLink::StoreReply(const TSlpPacket& packet, bool repeat)
{
    if (repeat || packet.payloadSize == 0)
        return;
    // The limit covers the whole message: with 2000 bytes gathered, a payload of 100 makes 2100,
    // over 2048, and both are dropped.
    if (m_replies.bytes.size() + packet.payloadSize > kChannelSize) {
        m_replies = TReplyChannel();
        return;
    }
    if (m_replies.complete) // an earlier reply nobody took
        m_replies.complete = false;
    m_replies.bytes.insert(m_replies.bytes.end(), packet.payload.begin(),
                           packet.payload.begin() + static_cast<std::ptrdiff_t>(packet.payloadSize));
    if (!packet.More()) {
        m_replies.complete = true;
        m_changed.notify_all();
    }
}

void TSlpLink::StorePushed(const TSlpPacket& packet)
{
    if (packet.payloadSize == 0)
        return;
    // The count takes in finished messages nobody has fetched as well as the one being assembled,
    // so an overflow discards them all.
    if (m_pushed.count + packet.payloadSize > kChannelSize) {
        m_pushed = TPushedChannel();
        return;
    }
    m_pushed.assembling.insert(m_pushed.assembling.end(), packet.payload.begin(),
                               packet.payload.begin() + static_cast<std::ptrdiff_t>(packet.payloadSize));
    m_pushed.count += packet.payloadSize;
    if (!packet.More()) {
        // Complete pushed messages queue up, so that two pushes between polls are both seen.
        m_pushed.messages.push_back(std::move(m_pushed.assembling));
        // A moved-from vector has no guaranteed content; clearing makes sure the next message
        // starts empty.
        m_pushed.assembling.clear();
        m_changed.notify_all();
    }
}

void TSlpLink::WritePacket(const uint8_t* bytes, std::size_t length)
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    // After SlpClose there is no writer and the bytes are dropped silently; a sender notices only
    // through its timeout. The writer runs under the write mutex and must not open or close the
    // link.
    if (m_writer)
        m_writer(bytes, length);
}

void TSlpLink::OnAliveTick()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Three ticks without a packet count 3, 2, 1, 0. The generation rises only on reaching 0, so a
    // long silence changes it once.
    if (m_alive > 0 && --m_alive == 0)
        ++m_generation;
}

int TSlpLink::AliveCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_alive;
}

uint64_t TSlpLink::Generation() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_generation;
}

} // namespace devicehub
