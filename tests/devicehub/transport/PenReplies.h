#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reply frames as the pen builds them, for tests.
namespace penreplies {

using TBytes = std::vector<uint8_t>;

// Command frames devicehub sends.
const TBytes kInfoFrame = {0x04, 0x00, 0x06, 0x00};
const TBytes kPollStartFrame = {0x04, 0x00, 0x01, 0x00};
const TBytes kPollStopFrame = {0x04, 0x00, 0x01, 0x01};
const TBytes kStatusFrame = {0x04, 0x00, 0x02, 0x00};

// Total length (16-bit little-endian), the two command bytes, the payload.
TBytes Frame(uint8_t command, uint8_t subcommand, const TBytes& payload = {});

// The eleven items of a device-information reply in descriptor order (missing ones empty); an empty item gets the
// descriptor (0, 0). Each item is followed by a NUL that its length does not count.
TBytes InfoReply(std::vector<TBytes> items);
TBytes Text(const std::string& text);
// A typical pen: "ZAVDevice_PenReader", the serial, "ZP-20 Reader", firmware 0x01020304, 16
// identifier bytes, a version, "ZAVBooks", "MP3", "AudioParam" and its audio parameters.
std::vector<TBytes> TypicalItems(const std::string& serial = "ZAV0123456789");

} // namespace penreplies
