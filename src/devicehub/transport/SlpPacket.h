#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The pen's packet link on the wire: 0x5C, a type letter, a 15-bit sequence word whose bit 15 says
// that more packets of the message follow, a length byte (payload bytes + 1), the escaped payload
// and a checksum. Header bytes never carry 0x5C; payload and checksum bytes 0x5C are doubled.
namespace devicehub {

constexpr uint8_t kSlpEscape = 0x5C;
constexpr uint8_t kSlpData = 'S';
constexpr uint8_t kSlpPushed = 'P';
constexpr uint8_t kSlpAck = 'A';
constexpr uint8_t kSlpNak = 'N';
constexpr uint8_t kSlpReset = 'R';
constexpr uint8_t kSlpTick = 'T';

constexpr std::size_t kSlpPacketLimit = 128;
constexpr std::size_t kSlpMaxPayload = 512;
constexpr uint16_t kSlpLastSequence = 0x3FFF;

// A packet as received: the sequence bytes as they came, the length byte with 0xFF turned back
// into 0x5C.
struct TSlpPacket {
    uint8_t type = 0;
    uint8_t sequenceHigh = 0;
    uint8_t sequenceLow = 0;
    uint8_t length = 0;
    std::size_t payloadSize = 0;
    std::array<uint8_t, kSlpMaxPayload> payload{};
    uint8_t checksum = 0;

    uint16_t Sequence() const { return static_cast<uint16_t>(((sequenceHigh & 0x7F) << 8) | sequenceLow); }
    bool More() const { return (sequenceHigh & 0x80) != 0; }
};

// Sum of type, both sequence bytes, the length byte and the payload, modulo 256.
uint8_t SlpChecksum(uint8_t type, uint8_t sequenceHigh, uint8_t sequenceLow, uint8_t length, const uint8_t* payload,
                    std::size_t payloadSize);
uint8_t SlpPacketChecksum(const TSlpPacket& packet);
uint16_t SlpNextSequence(uint16_t sequence);

// One packet of a message from its start: payload is taken while fewer than limit - 2 packet bytes
// are written; *taken says how much. Bit 15 of the sequence is set when bytes remain.
std::vector<uint8_t> SlpBuildPacket(uint8_t type, uint16_t sequence, const uint8_t* message, std::size_t length,
                                    std::size_t limit, std::size_t* taken);
// A whole message as packets with sequences 0, 1, 2, ...
std::vector<std::vector<uint8_t>> SlpSplitMessage(uint8_t type, const uint8_t* message, std::size_t length,
                                                  std::size_t limit = kSlpPacketLimit);
// An acknowledgement ('A') or negative acknowledgement ('N') of a received packet: its sequence
// bytes as received, bit 15 cleared, no payload.
std::vector<uint8_t> SlpBuildAnswer(uint8_t type, uint8_t sequenceHigh, uint8_t sequenceLow);
// 5C 52 00 00 01 53 and its acknowledgement 5C 41 00 00 01 42.
std::vector<uint8_t> SlpResetPacket();
std::vector<uint8_t> SlpResetAckPacket();

} // namespace devicehub
