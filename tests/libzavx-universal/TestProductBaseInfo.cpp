/*
 * Checks how product details are read from a row of zero-terminated texts, first from bare bytes
 * and then from a block that closes a file. Such a block holds four mark bytes, a flag, the texts
 * and its length, and the second test damages one part at a time.
 */
#include "libzavx-universal/ProductBaseInfo.h"
#include "tests/libzavx-universal/MediaVaultTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace mvtest;

namespace {

// The length is written low byte first and counts what stands before it, not itself: the single
// text "a" gives 4 + 1 + 2 = 7. lengthDelta makes it wrong on purpose.
std::string baseInfoBlock(uint8_t flag, const std::vector<std::string>& texts, int lengthDelta = 0)
{
    std::string block = std::string("\x7A\x80\x39\xFB", 4) + char(flag);
    for (const std::string& text : texts)
        block += text + '\0';
    const uint32_t length = uint32_t(int64_t(block.size()) + lengthDelta);
    for (int i = 0; i < 4; ++i)
        block += char((length >> (8 * i)) & 0xFF);
    return block;
}

} // namespace

TEST(ProductBaseInfo, TextsStopAtTheEndOfTheBytes)
{
    // The explicit length of 16 keeps the zero bytes inside. The last text has no terminator and
    // must still be accepted.
    const std::string bytes = std::string("au\0fmt\0name\0id-1", 16);
    ProductBaseInfo info;
    EXPECT_EQ(readBaseInfoTexts(info, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 16u);
    EXPECT_EQ(info.author, "au");
    EXPECT_EQ(info.goodsName, "name");
    EXPECT_EQ(info.goodsID, "id-1");
    EXPECT_EQ(info.language, "");
    EXPECT_EQ(info.uuid, "");
}

TEST(ProductBaseInfo, BlockAtTheEndOfAFile)
{
    const std::vector<std::string> texts = {
        "author", "zav",        "Goods",     "G-1",        "en", "prod", "http://x/i.png",
        "Pub",    "1234567890", "publisher", "publishing", "99", "t",    "uuid-9"};
    const std::string container(300, 'c');
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        const char* goodsId;
    };
    // The case "length 4" subtracts the whole block and adds 8, which leaves a stored length of 4,
    // too short for mark and flag. "starts before the file" overstates the length by 10 with
    // nothing in front of the block.
    const Case cases[] = {
        {"valid", container + baseInfoBlock(1, texts), true, "G-1"},
        {"no goods id", container + baseInfoBlock(0, {"a", "b", "c", ""}), false, ""},
        {"length 0", container + std::string(4, '\0'), false, ""},
        {"length 4", container + baseInfoBlock(1, texts, -(int)baseInfoBlock(1, texts).size() + 8), false, ""},
        {"starts before the file", baseInfoBlock(1, texts, 10), false, ""},
        {"wrong mark", container + "XXXX" + baseInfoBlock(1, texts).substr(4), false, ""},
        {"tiny file", std::string("\x05\0\0\0", 4), false, ""},
    };
    for (const Case& c : cases) {
        const std::string path = TempDir() + "/base-info.bin";
        WriteBytes(path, c.bytes);
        ZAVFile file(path);
        ProductBaseInfo info;
        EXPECT_EQ(getBaseInfoFromFile(file, info), c.ok) << c.name;
        EXPECT_EQ(info.goodsID, c.goodsId) << c.name;
        // The reader has to close the file whether or not it found a block.
        EXPECT_FALSE(file.isOpen()) << c.name;
        if (c.ok) {
            EXPECT_TRUE(info.isDefault);
            EXPECT_EQ(info.author, "author");
            EXPECT_EQ(info.uuid, "uuid-9");
        }
    }
}
