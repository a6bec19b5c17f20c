/*
 * Builds the outgoing packets of the pen link and computes their checksums. SlpSplitMessage calls
 * SlpBuildPacket repeatedly, moving on by the number of payload bytes each packet took, until the
 * message is used up. Answers and resets take a shorter way, as packets without payload.
 */
#include "devicehub/transport/SlpPacket.h"

namespace devicehub {
namespace {

// Header bytes are kept clear of the escape byte on the way out.
uint8_t AdjustSequenceLow(uint8_t low)
{
    // 0x5B stays, 0x5C becomes 0x5D and 0x5D becomes 0x5E, so those neighbours remain distinct.
    return low >= kSlpEscape ? static_cast<uint8_t>(low + 1) : low;
}

uint8_t AdjustSequenceHigh(uint8_t high)
{
    // Only the low seven bits are compared and shifted; bit 7 is the "more" flag and is kept.
    // Sequences up to kSlpLastSequence have at most 0x3F here and pass unchanged.
    if ((high & 0x7F) < kSlpEscape)
        return high;
    return static_cast<uint8_t>((high & 0x80) | (((high & 0x7F) + 1) & 0x7F));
}

void PutEscaped(std::vector<uint8_t>* out, uint8_t byte)
{
    out->push_back(byte);
    if (byte == kSlpEscape)
        out->push_back(kSlpEscape);
}

} // namespace

uint8_t SlpChecksum(uint8_t type, uint8_t sequenceHigh, uint8_t sequenceLow, uint8_t length, const uint8_t* payload,
                    std::size_t payloadSize)
{
    unsigned sum = type + sequenceHigh + sequenceLow + length;
    for (std::size_t i = 0; i < payloadSize; ++i)
        sum += payload[i];
    return static_cast<uint8_t>(sum & 0xFF);
}

uint8_t SlpPacketChecksum(const TSlpPacket& packet)
{
    return SlpChecksum(packet.type, packet.sequenceHigh, packet.sequenceLow, packet.length, packet.payload.data(),
                       packet.payloadSize);
}

uint16_t SlpNextSequence(uint16_t sequence)
{
    // The sequence after 0x3FFF is 0.
    return sequence >= kSlpLastSequence ? 0 : static_cast<uint16_t>(sequence + 1);
}

std::vector<uint8_t> SlpBuildPacket(uint8_t type, uint16_t sequence, const uint8_t* message, std::size_t length,
                                    std::size_t limit, std::size_t* taken)
{
    constexpr std::size_t kHeader = 5;
    std::size_t count = 0;
    // An escape byte costs two bytes on the wire. With limit 128 and no escapes, writing runs from
    // 5 to 126, so 121 payload bytes are taken. A null message takes none.
    for (std::size_t written = kHeader; message && count < length && written + 2 < limit; ++count)
        written += message[count] == kSlpEscape ? 2 : 1;
    if (taken)
        *taken = count;
    // For 300 bytes at sequence 0, 121 are taken and the word is 0x8000, as more follow.
    const uint16_t word = static_cast<uint16_t>((sequence & 0x7FFF) | (count < length ? 0x8000 : 0));
    const auto high = static_cast<uint8_t>(word >> 8);
    const auto low = static_cast<uint8_t>(word & 0xFF);
    const auto lengthByte = static_cast<uint8_t>(count + 1);
    std::vector<uint8_t> packet = {kSlpEscape, type, AdjustSequenceHigh(high), AdjustSequenceLow(low),
                                   lengthByte == kSlpEscape ? uint8_t(0xFF) : lengthByte};
    for (std::size_t i = 0; i < count; ++i)
        PutEscaped(&packet, message[i]);
    // The sum uses the true length byte, 0x5C even where 0xFF was sent, and the payload before
    // doubling.
    PutEscaped(&packet, SlpChecksum(type, high, low, lengthByte, message, count));
    return packet;
}

std::vector<std::vector<uint8_t>> SlpSplitMessage(uint8_t type, const uint8_t* message, std::size_t length,
                                                  std::size_t limit)
{
    std::vector<std::vector<uint8_t>> packets;
    std::size_t offset = 0;
    uint16_t sequence = 0;
    // The body runs at least once, so an empty message still gives one packet, with length byte 1.
    // The limit must be above 7, or a packet takes no payload and the loop cannot advance.
    do {
        std::size_t taken = 0;
        packets.push_back(SlpBuildPacket(type, sequence, message + offset, length - offset, limit, &taken));
        offset += taken;
        sequence = SlpNextSequence(sequence);
    } while (offset < length);
    return packets;
}

std::vector<uint8_t> SlpBuildAnswer(uint8_t type, uint8_t sequenceHigh, uint8_t sequenceLow)
{
    // An answer is a single packet, so the received "more" flag must not be echoed.
    const auto high = static_cast<uint8_t>(sequenceHigh & 0x7F);
    std::vector<uint8_t> packet = {kSlpEscape, type, high, sequenceLow, 1};
    PutEscaped(&packet, SlpChecksum(type, high, sequenceLow, 1, nullptr, 0));
    return packet;
}

std::vector<uint8_t> SlpResetPacket()
{
    // The checksum is type plus length byte: 0x52 + 1 = 0x53.
    return SlpBuildAnswer(kSlpReset, 0, 0);
}

std::vector<uint8_t> SlpResetAckPacket()
{
    return SlpBuildAnswer(kSlpAck, 0, 0);
}

} // namespace devicehub
