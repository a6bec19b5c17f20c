#pragma once

#include "devicehub/transport/SlpPacket.h"

#include <cstdint>

namespace devicehub {

// The receiving state machine of the packet link: fed one byte at a time, it reports each packet
// as it completes. A packet that breaks off is dropped; an escape followed by a type letter
// starts the next one. A partial packet stays until the next bytes arrive.
class TSlpReceiver
{
public:
    enum class EState {
        Idle,
        Start,
        SequenceHigh,
        SequenceLow,
        Length,
        First,
        Payload,
        PayloadEscape,
        Checksum,
        ChecksumEscape
    };

    // True when this byte completed a packet; Packet() holds it until the next byte is fed.
    bool Feed(uint8_t byte);
    const TSlpPacket& Packet() const { return m_packet; }
    EState State() const { return m_state; }
    void Reset() { m_state = EState::Idle; }

private:
    bool FeedHeader(uint8_t byte);
    bool FeedBody(uint8_t byte);
    void StartPacket(uint8_t type);
    void AppendPayload(uint8_t byte);
    bool Complete(uint8_t checksum);
    bool PayloadDone() const { return m_packet.payloadSize + 1 >= m_packet.length; }

    EState m_state = EState::Idle;
    TSlpPacket m_packet;
};

} // namespace devicehub
