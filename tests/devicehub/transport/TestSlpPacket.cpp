// Byte tables of the packet link: what goes on the wire, what the receiver makes of a stream, and
// how the answer to a transmission is judged.
#include "devicehub/transport/SlpPacket.h"
#include "devicehub/transport/SlpVerdict.h"
#include "devicehub/transport/TSlpReceiver.h"
#include "tests/devicehub/transport/TScriptedPen.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace devicehub;

namespace {

// Checks the packet format in both directions against tables of hex strings. The encoder tests
// build packets and compare their bytes; the decoder tests push streams byte by byte through a
// receiver and turn what completes into lines such as "S 00 00 02 [5C] B1". On the wire a packet
// is the escape 5C, a type, two sequence bytes, a length that counts payload plus checksum, then
// the payload and the checksum, in both of which a 5C is doubled. The last table runs an answer
// through a receiver first and hands the resulting packet to the judge.
std::vector<uint8_t> Repeat(uint8_t byte, std::size_t count)
{
    return std::vector<uint8_t>(count, byte);
}

// Takes payloadSize bytes rather than the whole container, so that leftovers behind the payload
// stay out of the text. It shows decoded values: a doubled 5C appears once, and the leading escape
// is not shown.
std::string Describe(const TSlpPacket& p)
{
    std::vector<uint8_t> payload(p.payload.begin(), p.payload.begin() + p.payloadSize);
    return std::string(1, static_cast<char>(p.type)) + " " + ToHex({p.sequenceHigh, p.sequenceLow, p.length}) + " ["
           + ToHex(payload) + "] " + ToHex({p.checksum});
}

// Feed returns true on the byte that completes a packet, and the packet is described at once,
// before the next byte can start another one in the same receiver.
std::vector<std::string> Decode(const std::vector<std::vector<uint8_t>>& chunks)
{
    // One receiver serves all chunks, so a packet cut between two chunks is still put together.
    TSlpReceiver receiver;
    std::vector<std::string> packets;
    for (const auto& chunk : chunks)
        for (const uint8_t byte : chunk)
            if (receiver.Feed(byte))
                packets.push_back(Describe(receiver.Packet()));
    return packets;
}

} // namespace

// The checksum is the low byte of the sum of type, sequence, length and undoubled payload: 53 + 00
// + 00 + 02 + 5C = B1 in the first row. The escape in front and the second 5C of a pair are not
// counted.
TEST(SlpEncoder, SinglePacketsByteForByte)
{
    struct TRow {
        const char* name;
        std::vector<uint8_t> packet;
        const char* wire;
    };
    std::size_t taken = 0;
    // The two sequence rows show that the sum is taken before the substitution: 53 + 5C + 02 + 01
    // = B2 although 5D is sent, and 53 + FF + 02 + 01 = 155, cut to 55, although 00 is sent.
    const TRow rows[] = {
        {"payload 5C is doubled", SlpBuildPacket(kSlpData, 0, Hex("5C").data(), 1, 128, &taken),
         "5C 53 00 00 02 5C 5C B1"},
        {"checksum 5C is doubled", SlpBuildPacket(kSlpData, 0, Hex("07").data(), 1, 128, &taken),
         "5C 53 00 00 02 07 5C 5C"},
        {"command frame", SlpBuildPacket(kSlpData, 0, Hex("04 00 06 00").data(), 4, 128, &taken),
         "5C 53 00 00 05 04 00 06 00 62"},
        {"sequence low 5C goes out one higher, checksum taken before",
         SlpBuildPacket(kSlpData, 0x005C, Hex("01").data(), 1, 128, &taken), "5C 53 00 5D 02 01 B2"},
        {"sequence low FF goes out as 00", SlpBuildPacket(kSlpData, 0x00FF, Hex("01").data(), 1, 128, &taken),
         "5C 53 00 00 02 01 55"},
        {"empty pushed message", SlpBuildPacket(kSlpPushed, 0, nullptr, 0, 128, &taken), "5C 50 00 00 01 51"},
        {"reset", SlpResetPacket(), "5C 52 00 00 01 53"},
        {"acknowledgement of a reset", SlpResetAckPacket(), "5C 41 00 00 01 42"},
        {"acknowledgement drops bit 15", SlpBuildAnswer(kSlpAck, 0x80, 0x01), "5C 41 00 01 01 43"},
        {"negative acknowledgement", SlpBuildAnswer(kSlpNak, 0x00, 0x02), "5C 4E 00 02 01 51"},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(ToHex(row.packet), row.wire) << row.name;
}

// A length byte of 5C would look like an escape in the header, where nothing is doubled, so FF
// stands in for it.
TEST(SlpEncoder, LengthByte5CGoesOutAsFF)
{
    // 91 payload bytes and the checksum make a length of 92, which is 5C.
    const std::vector<uint8_t> payload = Repeat(0x01, 91);
    const std::vector<uint8_t> packet = SlpSplitMessage(kSlpData, payload.data(), payload.size()).at(0);
    EXPECT_EQ(ToHex({packet.begin(), packet.begin() + 5}), "5C 53 00 00 FF");
    // The checksum still counts the length as 5C, not as the FF that was sent: 83 + 92 + 91 = 266,
    // which leaves 0A in one byte.
    EXPECT_EQ(packet.back(), static_cast<uint8_t>(0x53 + 0x5C + 91));
    ASSERT_EQ(Decode({packet}).size(), 1u);
    // The receiver turns FF back into 5C, so its users see the true length.
    EXPECT_EQ(Decode({packet})[0].substr(0, 10), "S 00 00 5C");
}

// Bit 7 of the first sequence byte says that more packets follow; the last packet has it clear.
// The sequence counts up from 0 within the message.
TEST(SlpEncoder, MessagesSplitIntoPacketsWithTheMoreBit)
{
    struct TRow {
        const char* name;
        std::vector<uint8_t> message;
        std::vector<std::string> headers; // sequence bytes and length byte of each packet
        std::size_t longest;
    };
    // A full plain packet carries 121 bytes, so its length byte is 7A (122), and 300 bytes split
    // into 121 + 121 + 58. With 5C throughout, 61 bytes already take 122 on the wire, so 130 bytes
    // split into 61 + 61 + 8.
    const TRow rows[] = {
        {"300 plain bytes", Repeat(0x11, 300), {"80 00 7A", "80 01 7A", "00 02 3B"}, 127},
        {"121 bytes fit one packet", Repeat(0x11, 121), {"00 00 7A"}, 127},
        {"122 bytes need two", Repeat(0x11, 122), {"80 00 7A", "00 01 02"}, 127},
        {"escapes count twice", Repeat(0x5C, 130), {"80 00 3E", "80 01 3E", "00 02 09"}, 128},
    };
    for (const TRow& row : rows) {
        const auto packets = SlpSplitMessage(kSlpData, row.message.data(), row.message.size());
        ASSERT_EQ(packets.size(), row.headers.size()) << row.name;
        std::size_t longest = 0;
        std::vector<uint8_t> joined;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(ToHex({packets[i].begin() + 2, packets[i].begin() + 5}), row.headers[i]) << row.name;
            longest = std::max(longest, packets[i].size());
            joined.insert(joined.end(), packets[i].begin(), packets[i].end());
        }
        EXPECT_EQ(longest, row.longest) << row.name;
        // 129 is the upper bound for 5 header bytes, 122 escaped payload bytes and a checksum that
        // is itself doubled.
        EXPECT_LE(longest, 129u) << row.name;
        // Sent back to back, the packets must come apart again at the same borders.
        EXPECT_EQ(Decode({joined}).size(), packets.size()) << row.name;
    }
}

// Covers where the receiver resynchronises. A 5C followed by a type it accepts there abandons the
// unfinished packet and begins a new one; a tick (54) is taken between packets but not inside a
// payload, where it ends the packet without starting another.
TEST(SlpDecoder, StreamsToPackets)
{
    struct TRow {
        const char* name;
        const char* stream;
        std::vector<std::string> packets;
    };
    // In the row without an end, FF announces 91 payload bytes and two arrive, so nothing
    // completes. In the last row the sum would be 56 and 00 arrives, yet the packet is reported:
    // Feed does not compare checksums, so a caller that cares has to.
    const TRow rows[] = {
        {"acknowledgement", "5C 41 00 00 01 42", {"A 00 00 01 [] 42"}},
        {"doubled payload byte", "5C 53 00 00 02 5C 5C B1", {"S 00 00 02 [5C] B1"}},
        {"doubled checksum", "5C 53 00 00 02 07 5C 5C", {"S 00 00 02 [07] 5C"}},
        {"doubled checksum of an empty packet", "5C 54 00 07 01 5C 5C", {"T 00 07 01 [] 5C"}},
        {"a packet without its end gives nothing", "5C 50 00 00 FF 01 02", {}},
        {"noise and a bad type are skipped", "00 11 5C 99 5C 41 00 00 01 42", {"A 00 00 01 [] 42"}},
        {"tick accepted after the escape", "5C 54 00 00 01 55", {"T 00 00 01 [] 55"}},
        {"escape then type starts a new packet inside a payload",
         "5C 53 00 00 05 01 5C 41 00 00 01 42",
         {"A 00 00 01 [] 42"}},
        {"escape then type starts a new packet at the checksum",
         "5C 53 00 00 02 01 5C 52 00 00 01 53",
         {"R 00 00 01 [] 53"}},
        {"escape then tick inside a payload drops the packet", "5C 53 00 00 03 5C 54 00 00 01 55", {}},
        {"escape in the header restarts", "5C 53 5C 41 00 00 01 42", {"A 00 00 01 [] 42"}},
        {"escape as sequence low restarts", "5C 53 00 5C 41 00 00 01 42", {"A 00 00 01 [] 42"}},
        {"length 0 is dropped", "5C 53 00 00 00 01 02 03 5C 41 00 00 01 42", {"A 00 00 01 [] 42"}},
        {"two packets back to back", "5C 41 00 00 01 42 5C 4E 00 02 01 51", {"A 00 00 01 [] 42", "N 00 02 01 [] 51"}},
        {"bad checksum still completes", "5C 53 00 00 02 01 00", {"S 00 00 02 [01] 00"}},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(Decode({Hex(row.stream)}), row.packets) << row.name;
}

// The receiver's state must survive a cut at any byte, including between the two bytes of a
// doubled 5C or between an escape and its type.
TEST(SlpDecoder, EveryChunkSplitGivesTheSamePackets)
{
    // The stream opens with noise that ends in an escape and a bad type, so the search for a start
    // is cut as well.
    std::vector<uint8_t> stream = Hex("00 5C 99");
    const std::vector<uint8_t> message = {0x10, 0x5C, 0x00, 0x5C, 0x5C, 0xFF, 0x07};
    // The small limit of 12 forces a split of seven bytes, so the more bit and escaped payload
    // both occur in the stream.
    const auto packets = SlpSplitMessage(kSlpData, message.data(), message.size(), 12);
    ASSERT_EQ(packets.size(), 2u);
    for (const auto& packet : packets)
        stream.insert(stream.end(), packet.begin(), packet.end());
    for (const uint8_t byte : Hex("5C 54 00 00 01 55 5C 50 00 00 03 5C 5C 01 B0 5C 41 80 02 01 C4"))
        stream.push_back(byte);
    const std::vector<std::string> expected = Decode({stream});
    ASSERT_EQ(expected.size(), 5u);
    // Both cuts run up to the end and may coincide, so empty chunks are covered too.
    for (std::size_t i = 0; i <= stream.size(); ++i) {
        for (std::size_t j = i; j <= stream.size(); ++j) {
            const std::vector<std::vector<uint8_t>> chunks = {
                {stream.begin(), stream.begin() + i},
                {stream.begin() + i, stream.begin() + j},
                {stream.begin() + j, stream.end()},
            };
            ASSERT_EQ(Decode(chunks), expected) << "cut at " << i << " and " << j;
        }
    }
}

// The rows fix the precedence of the checks. A negative acknowledgement or a pushed packet is
// recognised whatever its sequence; for data the sequence is compared next and the type last, so a
// reset with sequence 1 against data 0 is OtherSequence, not PenReset.
TEST(SlpVerdicts, AnswerToATransmission)
{
    struct TRow {
        // The transmission as it went out. One row stops after the length byte, because the header
        // is enough for the verdict.
        const char* sent;
        const char* answer; // empty: nothing came in time
        ESlpVerdict verdict;
    };
    // The more bit does not count in the comparison: data 80 01 is accepted by 00 01, and data 00
    // 01 by 80 01. A transmitted reset accepts an acknowledgement with another sequence, here 7.
    const TRow rows[] = {
        {"5C 53 00 00 05 04 00 06 00 62", "", ESlpVerdict::NoAnswer},
        {"5C 53 00 00 05 04 00 06 00 62", "5C 4E 00 00 01 4F", ESlpVerdict::Nak},
        {"5C 53 00 00 05 04 00 06 00 62", "5C 4E 00 05 01 54", ESlpVerdict::Nak},
        {"5C 53 00 00 05 04 00 06 00 62", "5C 50 00 00 01 51", ESlpVerdict::Pushed},
        {"5C 53 00 00 05 04 00 06 00 62", "5C 41 00 01 01 43", ESlpVerdict::OtherSequence},
        {"5C 53 00 00 05 04 00 06 00 62", "5C 52 00 01 01 54", ESlpVerdict::OtherSequence},
        {"5C 53 00 00 05 04 00 06 00 62", "5C 41 00 00 01 42", ESlpVerdict::Accepted},
        {"5C 53 80 01 7A", "5C 41 00 01 01 43", ESlpVerdict::Accepted},
        {"5C 53 00 01 02 01 57", "5C 41 80 01 01 C3", ESlpVerdict::Accepted},
        {"5C 53 00 00 05 04 00 06 00 62", "5C 52 00 00 01 53", ESlpVerdict::PenReset},
        {"5C 53 00 00 05 04 00 06 00 62", "5C 54 00 00 01 55", ESlpVerdict::OtherType},
        {"5C 53 00 00 05 04 00 06 00 62", "5C 53 00 00 01 54", ESlpVerdict::OtherType},
        {"5C 52 00 00 01 53", "5C 41 00 07 01 49", ESlpVerdict::Accepted},
        {"5C 52 00 00 01 53", "5C 4E 00 00 01 4F", ESlpVerdict::Nak},
        {"5C 52 00 00 01 53", "5C 50 00 00 01 51", ESlpVerdict::Pushed},
        {"5C 52 00 00 01 53", "5C 53 00 00 01 54", ESlpVerdict::OtherType},
        {"5C 52 00 00 01 53", "5C 52 00 00 01 53", ESlpVerdict::OtherType},
        {"5C 52 00 00 01 53", "", ESlpVerdict::NoAnswer},
    };
    for (const TRow& row : rows) {
        const std::vector<uint8_t> sent = Hex(row.sent);
        TSlpReceiver receiver;
        bool complete = false;
        // Feed stands on the left of the "or" so that it still runs for each byte after a packet
        // has completed.
        for (const uint8_t byte : Hex(row.answer))
            complete = receiver.Feed(byte) || complete;
        // Without a complete packet the judge gets a null pointer, which means that no answer
        // came.
        EXPECT_EQ(SlpJudgeAnswer(sent.data(), complete ? &receiver.Packet() : nullptr), row.verdict)
            << row.sent << " / " << row.answer;
    }
}
