// Code resolution: special suffixes, served items and stream records, the page image, games.
#include "libzavx-universal/LibZOZUPrivate.h"
#include "libzavx-universal/ZAVRawCode.h"
#include "libzavx-universal/server/ZAVBuiltInClip.h"
#include "tests/libzavx-universal/MediaVaultTestSupport.h"
#include "tests/libzavx-universal/WebServerTestClient.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace mvtest;

namespace {

const char kBook[] = "1111122222"; // book_s0.zav
const char kZozu[] = "2222233333"; // book.zozu

std::vector<StreamEntry> streams(LibZOZUPrivate& parser)
{
    std::vector<StreamEntry> out;
    parser.webServer().getStreamInfos(out);
    return out;
}

// The tests compare this list before and after a code to see whether the served items were
// replaced.
std::vector<std::string> urls(LibZOZUPrivate& parser)
{
    std::vector<std::string> out;
    for (const StreamEntry& entry : streams(parser))
        out.push_back(entry.url);
    return out;
}

// Asks the server and not the parser, so a test can check that the two agree about the page image.
bool hasPageImage(LibZOZUPrivate& parser)
{
    StreamEntry image;
    return parser.webServer().getHotAreaImageInfo(image);
}

// Registers one container of each kind plus s2.zav, so codes of services 0 and 2 can be resolved
// side by side.
class LibZOZUPrivateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // addFile returns 1 for a registered container; a fatal failure in SetUp keeps the test
        // body from running on an incomplete library.
        ASSERT_EQ(m_parser.fileManager().addFile(FixturePath("book_s0.zav")), 1);
        ASSERT_EQ(m_parser.fileManager().addFile(FixturePath("book.zozu")), 1);
        ASSERT_EQ(m_parser.fileManager().addFile(FixturePath("s2.zav")), 1);
    }

    LibZOZUPrivate m_parser;
};

} // namespace

TEST(LibZOZUPrivate, ControlCodesNeedNoContainer)
{
    LibZOZUPrivate parser;
    EXPECT_EQ(parser.codeType(), 0);
    // No container is registered, so the suffix alone makes these succeed. The type is the
    // distance from 99903: suffix 99905 gives 2.
    for (int suffix = 99903; suffix <= 99906; ++suffix) {
        EXPECT_TRUE(parser.handleZAVCode(0, Code("5555566666", suffix), "")) << suffix;
        EXPECT_EQ(parser.codeType(), suffix - 99903);
    }
    // Control codes serve nothing and do not even start the server.
    EXPECT_TRUE(streams(parser).empty());
    EXPECT_FALSE(parser.webServer().isStarted());
    // Service 1 has no control codes: 99903 there is an ordinary code of no container.
    zavSetLastError(0);
    EXPECT_FALSE(parser.handleZAVCode(1, "555556666699903", ""));
    EXPECT_EQ(zavLastError(), ZAV_ERR_MEDIA_NOT_FOUND);
    // Type 100 is set although the lookup failed, so the type alone does not tell whether a code
    // was found.
    EXPECT_EQ(parser.codeType(), 100);
}

TEST(LibZOZUPrivate, BuiltInClipAndWhatLaterCodesLeaveServed)
{
    LibZOZUPrivate parser;
    // The suffix of the built-in clip depends on the service: 99999 for service 0 and 77999 for
    // service 1.
    const struct {
        int service;
        const char* code;
    } builtIn[] = {{0, "555556666699999"}, {1, "555556666677999"}};
    for (const auto& c : builtIn) {
        ASSERT_TRUE(parser.handleZAVCode(c.service, c.code, "")) << c.code;
        EXPECT_EQ(parser.codeType(), 100);
        const std::vector<StreamEntry> records = streams(parser);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].mediaType, "mp3");
        EXPECT_EQ(records[0].size, kBuiltInClipLength);
        // The port is asked for after the code was handled, since the control code test shows that
        // a parser does not start its server by itself.
        const std::string prefix = "http://localhost:" + std::to_string(parser.webServer().port()) + "/";
        EXPECT_EQ(records[0].url.compare(0, prefix.size(), prefix), 0) << records[0].url;
        EXPECT_EQ(records[0].url.substr(records[0].url.size() - 4), ".mp3");
    }
    const std::vector<std::string> before = urls(parser);
    // A control code and a code without container leave the served items as they were.
    EXPECT_TRUE(parser.handleZAVCode(0, "555556666699904", ""));
    EXPECT_EQ(urls(parser), before);
    EXPECT_FALSE(parser.handleZAVCode(0, "555556666600101", ""));
    EXPECT_EQ(zavLastError(), ZAV_ERR_MEDIA_NOT_FOUND);
    EXPECT_EQ(urls(parser), before);
    // The built-in clip belongs to no container, so no media UUID was recorded.
    EXPECT_EQ(parser.lastMediaUUID(), "");
}

TEST_F(LibZOZUPrivateTest, OnePieceWithHotAreaServesItsPageImage)
{
    const struct {
        std::string code;
        size_t records;
        bool pageImage;
    } cases[] = {
        {Code(kBook, 101), 1, true}, // one clip on page 1 with a hot link
        {Code(kZozu, 101), 1, true},
        {Code(kBook, 100), 2, false}, // page 1: two clips, never a page image
        {Code(kBook, 250), 1, false}, // page 2's image was dropped
    };
    // All cases go through the same parser, so a case without a page image also checks that the
    // image of an earlier case is gone. The third case follows one that served an image.
    for (const auto& c : cases) {
        ASSERT_TRUE(m_parser.handleZAVCode(0, c.code, "")) << c.code;
        EXPECT_EQ(streams(m_parser).size(), c.records) << c.code;
        EXPECT_EQ(hasPageImage(m_parser), c.pageImage) << c.code;
        EXPECT_EQ(m_parser.containsHotArea(), c.pageImage) << c.code;
    }
    // The last case left no hot area behind, so a code that has one is handled again before the
    // details are checked.
    ASSERT_TRUE(m_parser.handleZAVCode(0, Code(kBook, 101), ""));
    EXPECT_EQ(m_parser.hotArea().paths.size(), 2u);
    StreamEntry image;
    ASSERT_TRUE(m_parser.webServer().getHotAreaImageInfo(image));
    EXPECT_EQ(image.mediaType, "jpeg");
    // The size the server announces and the length in the hot area record must describe the same
    // image.
    EXPECT_EQ(image.size, m_parser.hotArea().image.length);
    // A later code without a hot area clears the record.
    ASSERT_TRUE(m_parser.handleZAVCode(0, Code(kBook, 100), ""));
    EXPECT_FALSE(m_parser.containsHotArea());
    EXPECT_TRUE(m_parser.hotArea().paths.empty());
}

TEST_F(LibZOZUPrivateTest, GameCodesServeNoPageImageAndTheQuitCodeEndsTheGame)
{
    // The game code itself counts as served from the container, so the UUID of the .zozu file is
    // recorded.
    ASSERT_TRUE(m_parser.handleZAVCode(0, Code(kZozu, 510), ""));
    EXPECT_TRUE(m_parser.fileManager().gameState().insideFindGame);
    EXPECT_EQ(m_parser.lastMediaUUID(), "zozu-media-uuid-1");
    // A target of the game has a hot area, but while the game runs no page image is served.
    ASSERT_TRUE(m_parser.handleZAVCode(0, Code(kZozu, 101), ""));
    // Outside a game the same code serves one clip and a page image, as the test above shows; the
    // running game takes away only the image.
    EXPECT_EQ(streams(m_parser).size(), 1u);
    EXPECT_FALSE(hasPageImage(m_parser));
    EXPECT_TRUE(m_parser.fileManager().gameState().insideFindGame);

    // The quit suffix ends the game, then goes on as an ordinary code of the container.
    const std::vector<std::string> before = urls(m_parser);
    // False comes from the ordinary lookup, because the container has no such code. Ending the
    // game happens anyway, and the failed lookup leaves the served items alone.
    EXPECT_FALSE(m_parser.handleZAVCode(0, Code(kZozu, 99950), ""));
    EXPECT_FALSE(m_parser.fileManager().gameState().insideFindGame);
    EXPECT_EQ(urls(m_parser), before);

    // A code of no container also ends a running game.
    ASSERT_TRUE(m_parser.handleZAVCode(0, Code(kZozu, 510), ""));
    EXPECT_FALSE(m_parser.handleZAVCode(0, Code("9999988888", 101), ""));
    EXPECT_EQ(zavLastError(), ZAV_ERR_MEDIA_NOT_FOUND);
    // The lookup fails before any container is reached, yet the game must not stay open for the
    // next scan.
    EXPECT_FALSE(m_parser.fileManager().gameState().insideFindGame);
}

TEST_F(LibZOZUPrivateTest, ServiceTwoHasNoSpecialSuffixesAndUUIDsChooseTheFile)
{
    // On service 0 this suffix would be a control code and give type 0. Here it is looked up like
    // any other code, so the type is 100.
    EXPECT_FALSE(m_parser.handleZAVCode(2, "100000000099903", ""));
    EXPECT_EQ(zavLastError(), ZAV_ERR_MEDIA_NOT_FOUND);
    EXPECT_EQ(m_parser.codeType(), 100);
    EXPECT_FALSE(m_parser.handleZAVCode(2, "100000000099999", ""));
    // An ordinary code of service 2 is found, so the two failures above come from their suffixes
    // and not from the service.
    EXPECT_TRUE(m_parser.handleZAVCode(2, "100000000000050", ""));
    EXPECT_EQ(streams(m_parser).size(), 1u);

    // With a UUID given, the prefix and the UUID have to fit the same file; this is the matching
    // pair, and the calls below break one half each.
    EXPECT_TRUE(m_parser.handleZAVCode(0, Code(kZozu, 101), "zozu-media-uuid-1"));
    EXPECT_EQ(m_parser.lastMediaUUID(), "zozu-media-uuid-1");
    // The UUID decides, not the prefix: a book code asked of the .zozu file is not one of its codes.
    EXPECT_FALSE(m_parser.handleZAVCode(0, Code(kBook, 101), "zozu-media-uuid-1"));
    EXPECT_FALSE(m_parser.handleZAVCode(0, Code(kZozu, 101), "unknown-uuid"));
    EXPECT_EQ(zavLastError(), ZAV_ERR_MEDIA_NOT_FOUND);
}

TEST(LibZOZUPrivate, RawCodeBytes)
{
    // The first and third rows differ only in the last byte, so the third can fail only on the
    // check. A failed conversion must leave both outputs as the caller set them.
    const struct {
        uint8_t raw[7];
        bool ok;
        const char* code;
        int32_t type;
    } cases[] = {
        {{0x03, 0xf2, 0x8f, 0x4d, 0x58, 0x2b, 0x77}, true, "111112222200101", 0},
        {{0x27, 0xe9, 0xc7, 0xac, 0x4b, 0xd4, 0x4f}, true, "123456789012999", 1},
        {{0x03, 0xf2, 0x8f, 0x4d, 0x58, 0x2b, 0x78}, false, "untouched", -7}, // wrong check digit
        {{0, 0, 0, 0, 0, 0, 0}, false, "untouched", -7},
    };
    for (const auto& c : cases) {
        // Holds the fifteen digits of a code and the terminator. The text and the -7 are marks
        // that a refused input must not overwrite.
        char dst[16] = "untouched";
        int32_t type = -7;
        EXPECT_EQ(convertRawZAVCode(c.raw, dst, type), c.ok) << c.code;
        EXPECT_STREQ(dst, c.code);
        EXPECT_EQ(type, c.type);
    }
    LibZOZUPrivate parser;
    // The first row decodes to 111112222200101, so its container has to be registered for the code
    // to serve a clip.
    ASSERT_EQ(parser.fileManager().addFile(FixturePath("book_s0.zav")), 1);
    EXPECT_TRUE(parser.handleRawCode(cases[0].raw));
    EXPECT_EQ(streams(parser).size(), 1u);
    EXPECT_FALSE(parser.handleRawCode(cases[2].raw));
}

// A library larger than the descriptor limit: every container is registered, the server still
// opens its socket, and every container's codes are served, also after it was closed.
TEST(LibZOZUPrivate, LargeLibraryUnderALowDescriptorLimit)
{
    // More than the 64 descriptors allowed below, so keeping every container open could not work.
    const int kContainers = 100;
    const std::string bytes = ReadText(FixturePath("book_s0.zav"));
    std::vector<std::string> paths;
    for (int i = 0; i < kContainers; ++i) {
        std::string copy = bytes;
        // Gives each copy its own byte value from 0 to 99. The listing below expects 100 separate
        // containers, each chosen by its own UUID.
        copy[1039] = char(i);
        paths.push_back(TempDir() + "/library-" + std::to_string(i) + ".zav");
        WriteBytes(paths.back(), copy);
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Starts from the saved limits so that only the soft limit is lowered. With the hard limit
    // unchanged, the process may raise the soft one again at the end.
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    {
        // Lives in an inner block, so the server and the open containers are gone before the limit
        // is restored.
        LibZOZUPrivate parser;
        int registered = 0;
        for (const std::string& path : paths)
            registered += parser.fileManager().addFile(path);
        EXPECT_EQ(registered, kContainers);
        // At most 16 containers may stay open, which leaves part of the 64 descriptors for the
        // socket, the connection and the standard streams.
        EXPECT_LE(parser.fileManager().openContainerCount(), 16u);
        std::vector<ZAVFileManager::MediaFileListing> listed;
        parser.fileManager().listMediaFiles("", listed);
        ASSERT_EQ(listed.size(), size_t(kContainers));
        // Visits indexes 0, 50, 99 and then 0 again, so one container is asked for a second time
        // after others were served.
        for (size_t i : {size_t(0), listed.size() / 2, listed.size() - 1, size_t(0)}) {
            // All copies share the prefix 1111122222, so only the UUID can say which one is meant.
            ASSERT_TRUE(parser.handleZAVCode(0, Code(kBook, 101), listed[i].mediaUUID)) << i;
            const std::vector<std::string> served = urls(parser);
            ASSERT_FALSE(served.empty()) << i;
            const int port = parser.webServer().port();
            // A real request needs a descriptor for the connection as well as access to the
            // container, both under the low limit.
            const HttpAnswer answer = Exchange(port, GetRequest(TargetOf(served[0]), port));
            EXPECT_EQ(answer.status, 200) << i;
            // Status 200 alone would not show that the clip was read, so the start of its bytes is
            // checked too.
            EXPECT_EQ(answer.body.compare(0, 5, "CLIP:"), 0) << i;
        }
    }
    setrlimit(RLIMIT_NOFILE, &saved);
}
