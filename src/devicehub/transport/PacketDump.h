#pragma once

#include "devicehub/transport/SlpPacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The transports' trace of every packet sent and received, on standard output.
namespace devicehub {

// "\r\nSend Data:\r\n", the escape and type bytes as characters, the rest in hex, "\r\n".
void DumpSentPacket(const uint8_t* bytes, std::size_t length);
// "Recv Data :\r\n", the type as a character, sequence, length, payload and checksum in hex.
void DumpReceivedPacket(const TSlpPacket& packet);
// Where the trace goes; standard output unless changed, none with nullptr (tests that feed
// thousands of packets).
void SetPacketDumpOutput(std::FILE* output);

} // namespace devicehub
