// The device-information block from the pen's reply: layout, cuts, comparisons, the audio
// parameter list, and descriptors that point outside the reply.
#include "devicehub/transport/ZavDeviceInfo.h"
#include "tests/devicehub/transport/PenReplies.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace devicehub;
using penreplies::InfoReply;
using penreplies::TBytes;
using penreplies::Text;
using penreplies::TypicalItems;

namespace {

// Parses replies built from a list of items and checks the fixed-size block that results. A reply
// is a 4-byte header, a table of offset and length pairs, and the items themselves. The tests vary
// one item, bend a descriptor or cut the reply, then look at the fields concerned and often at
// their neighbours. The parser is expected to take each item by itself: one that does not fit
// leaves its field zero and the others intact.
ZavDeviceInfo Parse(const TBytes& reply)
{
    ZavDeviceInfo info;
    // The pattern makes a field the parser forgot to clear show up as A5 instead of passing as
    // zero by chance.
    std::memset(&info, 0xA5, sizeof(info));
    ParseDeviceInfo(reply.data(), reply.size(), &info);
    return info;
}

// Looks at the raw bytes, so unused tails of the text fields and any padding must be zero too.
bool AllZero(const ZavDeviceInfo& info)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    return std::all_of(bytes, bytes + sizeof(info), [](uint8_t b) { return b == 0; });
}

// Replaces one item of the typical reply and keeps the rest; the index must lie within that list.
std::vector<TBytes> With(std::size_t index, const TBytes& item)
{
    std::vector<TBytes> items = TypicalItems();
    items[index] = item;
    return items;
}

// Overwrites one table entry without moving any item. Offset and length are two bytes each, low
// byte first, after the 4-byte header: entry 1 has its offset in bytes 8 and 9 and its length in
// bytes 10 and 11.
void SetDescriptor(TBytes* reply, std::size_t index, unsigned offset, unsigned length)
{
    (*reply)[4 + 4 * index] = static_cast<uint8_t>(offset & 0xFF);
    (*reply)[5 + 4 * index] = static_cast<uint8_t>(offset >> 8);
    (*reply)[6 + 4 * index] = static_cast<uint8_t>(length & 0xFF);
    (*reply)[7 + 4 * index] = static_cast<uint8_t>(length >> 8);
}

} // namespace

TEST(ZavDeviceInfo, TypicalReplyFillsTheBlock)
{
    const ZavDeviceInfo info = Parse(InfoReply(TypicalItems()));
    EXPECT_EQ(info.kind, 1);
    EXPECT_STREQ(info.serial, "ZAV0123456789");
    EXPECT_STREQ(info.model, "ZP-20 Reader");
    EXPECT_EQ(info.firmware, 0x01020304u);
    EXPECT_EQ(info.identifier[0], 0x10);
    EXPECT_EQ(info.identifier[15], 0x1F);
    // The item has 16 bytes; the rest of the field stays zero.
    EXPECT_EQ(info.identifier[16], 0x00);
    EXPECT_STREQ(info.version, "V1.2.3 build 2026");
    EXPECT_STREQ(info.storagePath, "ZAVBooks");
    EXPECT_EQ(info.audioFormat, 2);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.channelsHigh, 0);
    EXPECT_EQ(info.sampleRate, 16000);
    EXPECT_EQ(info.bitrate, 64);
    EXPECT_EQ(info.reserved1, 0);
    EXPECT_EQ(info.reserved2, 0);
    // Little-endian numbers at their offsets, as the main program reads the 776 bytes.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    // 0x01020304 is stored as 04 03 02 01 from byte 68, so bytes 68 and 71 are its two ends.
    EXPECT_EQ(bytes[68], 0x04);
    EXPECT_EQ(bytes[71], 0x01);
    // 16000 is 3E80, so byte 760 holds 80 and byte 761 holds 3E.
    EXPECT_EQ(bytes[760] | (bytes[761] << 8), 16000);
}

// Texts are cut to 31 characters plus a NUL. In the parameter list a key or value of 32 characters
// drops its pair and parsing goes on behind the next semicolon, while 31 still count: 29 zeros and
// "96" read as decimal 96.
TEST(ZavDeviceInfo, ItemTable)
{
    struct TRow {
        const char* name;
        std::vector<TBytes> items;
        // Checks the fields the row is about; the lambda for the model refers to longModel, which
        // must outlive the table.
        std::function<bool(const ZavDeviceInfo&)> holds;
    };
    const std::string longModel(40, 'M');
    const TRow rows[] = {
        {"book disk", With(0, Text("ZAVDevice_BookDisk")), [](const auto& i) { return i.kind == 2; }},
        {"other kind", With(0, Text("ZAVDevice_Pen")), [](const auto& i) { return i.kind == 0; }},
        {"kind is compared whole", With(0, Text("ZAVDevice_PenReaderX")), [](const auto& i) { return i.kind == 0; }},
        {"no kind", With(0, {}), [](const auto& i) { return i.kind == 0; }},
        {"model cut to 31", With(2, Text(longModel)),
         [&](const auto& i) { return std::string(i.model) == longModel.substr(0, 31) && i.model[31] == 0; }},
        {"serial cut to 31", With(1, Text(std::string(64, 'S'))),
         [](const auto& i) { return std::strlen(i.serial) == 31; }},
        {"identifier cut to 40", With(4, TBytes(60, 0x33)),
         [](const auto& i) { return i.identifier[39] == 0x33 && i.version[0] == 'V'; }},
        {"WAV", With(7, Text("WAV")), [](const auto& i) { return i.audioFormat == 1; }},
        {"OGG", With(7, Text("OGG")), [](const auto& i) { return i.audioFormat == 4; }},
        {"other audio", With(7, Text("AAC")), [](const auto& i) { return i.audioFormat == 0; }},
        {"parameters need the text before them", With(9, {}),
         [](const auto& i) { return i.channels == 0 && i.sampleRate == 0 && i.bitrate == 0; }},
        {"unknown keys and a last pair without ';'", With(10, Text("Foo=9;SampleRate=8000;Bitrate=32")),
         [](const auto& i) { return i.sampleRate == 8000 && i.bitrate == 32 && i.channels == 0; }},
        {"an overlong key or value drops its pair",
         With(10, Text("Channels=" + std::string(32, '2') + ";" + std::string(32, 'K') + "=1;SampleRate=44100;")),
         [](const auto& i) { return i.channels == 0 && i.sampleRate == 44100; }},
        {"a 31-character value is read", With(10, Text("Bitrate=" + std::string(29, '0') + "96;")),
         [](const auto& i) { return i.bitrate == 96; }},
    };
    for (const TRow& row : rows)
        EXPECT_TRUE(row.holds(Parse(InfoReply(row.items)))) << row.name;
}

TEST(ZavDeviceInfo, EmptyAndForeignReplies)
{
    // Eleven descriptors without content: an empty item leaves its field zero.
    EXPECT_TRUE(AllZero(Parse(InfoReply(std::vector<TBytes>(11)))));
    EXPECT_TRUE(AllZero(Parse({})));
    // Three bytes do not even make up the header.
    EXPECT_TRUE(AllZero(Parse({0x30, 0x00, 0x06})));
    ZavDeviceInfo info;
    // The stated size of 100 must not lead to a read through the null pointer, and the block is
    // cleared all the same.
    ParseDeviceInfo(nullptr, 100, &info);
    EXPECT_TRUE(AllZero(info));
}

TEST(ZavDeviceInfo, DescriptorsOutsideTheReplyAreIgnored)
{
    TBytes reply = InfoReply(TypicalItems());
    // Two bytes are left at this offset, so a length of 13 overshoots by 11; the text is dropped,
    // not shortened.
    SetDescriptor(&reply, 1, static_cast<unsigned>(reply.size()) - 2, 13); // serial runs past the end
    // FFF0 + 20 is 10010, which 16-bit arithmetic would wrap to 0010, a place inside the reply.
    // The sum has to be formed in a wider type.
    SetDescriptor(&reply, 2, 0xFFF0, 0x20);                                // model far outside
    // This range does lie inside the reply, but a number with half its bytes is not read.
    SetDescriptor(&reply, 3, static_cast<unsigned>(reply.size()) - 2, 2);  // firmware needs 4 bytes
    const ZavDeviceInfo info = Parse(reply);
    EXPECT_STREQ(info.serial, "");
    EXPECT_STREQ(info.model, "");
    EXPECT_EQ(info.firmware, 0u);
    EXPECT_STREQ(info.version, "V1.2.3 build 2026") << "the others still count";

    // A reply cut short keeps what lies inside the bytes that came.
    const TBytes full = InfoReply(TypicalItems());
    // 82 bytes end exactly behind the serial number: 4 for the header, 44 for eleven descriptors,
    // 20 for the kind and 14 for the serial, both with their NUL. The model begins where the cut
    // is.
    const ZavDeviceInfo cut = Parse(TBytes(full.begin(), full.begin() + 82));
    EXPECT_EQ(cut.kind, 1);
    EXPECT_STREQ(cut.serial, "ZAV0123456789");
    EXPECT_STREQ(cut.model, "");
}

TEST(ZavDeviceInfo, TextsWithoutNulStopAtTheEndOfTheReply)
{
    // As the sole item, the kind text ends the reply, so removing the last byte takes its NUL.
    TBytes reply = InfoReply({Text("ZAVDevice_PenReader")});
    reply.pop_back(); // the kind text's NUL
    EXPECT_EQ(Parse(reply).kind, 1);
    // The parameter list is the last of the eleven items. Here it lacks both the semicolon and the
    // NUL, so the end of the reply has to finish the value.
    TBytes audio = InfoReply(With(10, Text("Channels=2")));
    audio.pop_back();
    EXPECT_EQ(Parse(audio).channels, 2);
}
