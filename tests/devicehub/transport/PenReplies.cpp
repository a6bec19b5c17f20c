/*
 * Assembles pen replies for tests out of plain byte vectors. InfoReply builds a descriptor table
 * and the item bytes side by side, joins them and lets Frame put the four-byte header in front;
 * TypicalItems supplies a ready set of items for it.
 */
#include "tests/devicehub/transport/PenReplies.h"

namespace penreplies {

TBytes Frame(uint8_t command, uint8_t subcommand, const TBytes& payload)
{
    const std::size_t length = 4 + payload.size();
    TBytes frame = {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8), command, subcommand};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

TBytes InfoReply(std::vector<TBytes> items)
{
    // Fills a short list up with empty items and cuts a longer one, so the table always has eleven
    // entries.
    items.resize(11);
    TBytes descriptors, body;
    // Offsets count from the start of the frame: 4 header bytes and 11 descriptors of 4 bytes. The
    // typical first item of 19 bytes sits at 48, and the serial after its NUL at 68.
    const std::size_t start = 4 + 44;
    for (const TBytes& item : items) {
        const std::size_t offset = item.empty() ? 0 : start + body.size();
        const std::size_t length = item.size();
        for (const std::size_t value : {offset, length}) {
            descriptors.push_back(static_cast<uint8_t>(value & 0xFF));
            descriptors.push_back(static_cast<uint8_t>(value >> 8));
        }
        if (!item.empty()) {
            body.insert(body.end(), item.begin(), item.end());
            body.push_back(0);
        }
    }
    descriptors.insert(descriptors.end(), body.begin(), body.end());
    return Frame(0x06, 0x00, descriptors);
}

TBytes Text(const std::string& text)
{
    return TBytes(text.begin(), text.end());
}

std::vector<TBytes> TypicalItems(const std::string& serial)
{
    TBytes identifier;
    for (uint8_t i = 0x10; i < 0x20; ++i)
        identifier.push_back(i);
    return {Text("ZAVDevice_PenReader"),
            Text(serial),
            Text("ZP-20 Reader"),
            {0x01, 0x02, 0x03, 0x04},
            identifier,
            Text("V1.2.3 build 2026"),
            Text("ZAVBooks"),
            Text("MP3"),
            {},
            Text("AudioParam"),
            Text("Channels=1;SampleRate=16000;Bitrate=64;")};
}

} // namespace penreplies
