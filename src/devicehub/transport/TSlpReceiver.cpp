/*
 * Splits a byte stream into packets, removing the escapes on the way. Feed sends each byte to the
 * header or the body half by the current state, and both move m_state on, so a packet may be
 * spread over any number of chunks. The checksum is only stored here; comparing it is left to the
 * user of the packet.
 */
#include "devicehub/transport/TSlpReceiver.h"

namespace devicehub {
namespace {

// The tick letter counts only after an escape seen outside a packet; inside a body, an escape with
// the tick letter drops the packet.
bool IsTypeLetter(uint8_t byte, bool tickAllowed)
{
    return byte == kSlpAck || byte == kSlpNak || byte == kSlpPushed || byte == kSlpReset || byte == kSlpData
           || (tickAllowed && byte == kSlpTick);
}

} // namespace

bool TSlpReceiver::Feed(uint8_t byte)
{
    switch (m_state) {
    case EState::Idle:
    case EState::Start:
    case EState::SequenceHigh:
    case EState::SequenceLow:
    case EState::Length:
        return FeedHeader(byte);
    default:
        return FeedBody(byte);
    }
}

bool TSlpReceiver::FeedHeader(uint8_t byte)
{
    const bool escape = byte == kSlpEscape;
    switch (m_state) {
    case EState::Idle:
        m_state = escape ? EState::Start : EState::Idle;
        break;
    case EState::Start:
        if (IsTypeLetter(byte, true))
            StartPacket(byte);
        else
            m_state = EState::Idle;
        break;
    case EState::SequenceHigh:
        // The previous packet's payload size is still in place here; left standing, it would make
        // the new payload start in the middle.
        m_packet.sequenceHigh = m_packet.sequenceLow = m_packet.length = 0;
        m_packet.payloadSize = 0;
        // An unpaired escape inside the header can only mean a new packet, so the current one is
        // given up.
        if (escape) {
            m_state = EState::Start;
        } else {
            m_packet.sequenceHigh = byte;
            m_state = EState::SequenceLow;
        }
        break;
    case EState::SequenceLow:
        m_packet.sequenceLow = byte;
        m_state = escape ? EState::Start : EState::Length;
        break;
    default: // Length
        // The length byte cannot be the escape value, which would restart the header, so 0xFF
        // stands in for that length.
        m_packet.length = byte == 0xFF ? kSlpEscape : byte;
        // A length byte of 0 would leave no end to the payload: the packet is dropped.
        m_state = escape ? EState::Start : m_packet.length == 0 ? EState::Idle : EState::First;
        break;
    }
    return false;
}

bool TSlpReceiver::FeedBody(uint8_t byte)
{
    const bool escape = byte == kSlpEscape;
    switch (m_state) {
    case EState::First:
        // The length includes the checksum: at 1 there is no payload and this byte is already the
        // checksum.
        if (m_packet.length == 1) {
            if (!escape)
                return Complete(byte);
            m_state = EState::ChecksumEscape;
        } else if (escape) {
            m_state = EState::PayloadEscape;
        } else {
            AppendPayload(byte);
        }
        return false;
    case EState::Payload:
        if (escape)
            m_state = EState::PayloadEscape;
        else
            AppendPayload(byte);
        return false;
    case EState::PayloadEscape:
        // A doubled escape is one payload byte of that value and counts once towards the length.
        if (escape)
            AppendPayload(kSlpEscape);
        else if (IsTypeLetter(byte, false))
            StartPacket(byte);
        else
            m_state = EState::Idle;
        return false;
    case EState::Checksum:
        if (!escape)
            return Complete(byte);
        m_state = EState::ChecksumEscape;
        return false;
    default: // ChecksumEscape
        // The checksum is escaped like the payload: an escape value arrives doubled.
        if (escape)
            return Complete(kSlpEscape);
        if (IsTypeLetter(byte, false))
            StartPacket(byte);
        else
            m_state = EState::Idle;
        return false;
    }
}

void TSlpReceiver::StartPacket(uint8_t type)
{
    m_packet.type = type;
    m_state = EState::SequenceHigh;
}

void TSlpReceiver::AppendPayload(uint8_t byte)
{
    if (m_packet.payloadSize >= m_packet.payload.size()) { // cannot happen with a length byte below 256
        m_state = EState::Idle;
        return;
    }
    m_packet.payload[m_packet.payloadSize++] = byte;
    // With a length of 5, the fourth payload byte makes 4 + 1 reach it, and the next byte is read
    // as the checksum.
    m_state = PayloadDone() ? EState::Checksum : EState::Payload;
}

bool TSlpReceiver::Complete(uint8_t checksum)
{
    m_packet.checksum = checksum;
    m_state = EState::Idle;
    return true;
}

} // namespace devicehub
