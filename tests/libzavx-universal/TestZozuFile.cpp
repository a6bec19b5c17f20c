/*
 * Parses fixture archives through ZozuFile and checks what its queries return: header fields,
 * clips by code or page, hot areas and find-game items. A query is given a full code, built from a
 * fixed prefix and a numeric suffix, and fills an output object that the tests compare by clip
 * name. Most expectations describe one archive, book.zozu, so a change to that fixture touches
 * several tests at once. The other fixtures cover refused archives, missing sections and encrypted
 * members.
 */
#include "libzavx-universal/containers/ZOZUMediaFile.h"
#include "tests/libzavx-universal/MediaVaultTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mvtest;

namespace {

// The ten leading digits of each code asked for here. Five suffix digits follow, so suffix 101
// stands for "00101" and a full code has 15 digits.
const char kPrefix[] = "2222233333";

std::string code(int suffix)
{
    return Code(kPrefix, suffix);
}

} // namespace

TEST(ZozuFile, RefusedArchives)
{
    // Pairs an archive that must not parse with pieces of log text that must appear. Several
    // pieces stop just before a part that varies, such as a path or a size.
    struct Case {
        const char* fixture;
        std::vector<const char*> logLines;
    };
    const Case cases[] = {
        {"version21.zozu",
         {"Unsupported resource version: 2.1\n", "Unable to parse ZAVCodeResource.\n", "Unable to prepareResource.\n"}},
        {"version_blank.zozu", {"Unsupported resource version:  2.0\n"}},
        {"not_xml.zozu", {"Unable to parse ZAVCodeResource.\n"}},
        {"no_resources.zozu", {"Unable to extract ZAVCode_Resources.xml from file "}},
        {"huge_description.zozu", {"member ZOZU/ZAVCode_Resources.xml is too large ("}},
        {"deflated.zozu", {"compressed size does not equal to uncompressed size", "get zip EntryInfo error "}},
        {"data_descriptor.zozu", {"Unexpected flags 08 from file_head", "get zip EntryInfo error "}},
        {"missing.zozu", {"file(", "get zip EntryInfo error "}},
    };
    for (const Case& c : cases) {
        // Created anew for each case, so that a line logged for one archive cannot satisfy the
        // check for the next.
        LogCapture log;
        ZozuFile file{ZAVFile(FixturePath(c.fixture))};
        EXPECT_FALSE(file.parse()) << c.fixture;
        for (const char* line : c.logLines)
            EXPECT_TRUE(log.Contains(line)) << c.fixture << ": " << line << "\n" << log.Text();
        // A refused archive must still answer queries: lookups fail, the service code is -1 and
        // the UUID is empty.
        EntryInfo entry;
        EXPECT_FALSE(file.getNormalEntryInfo(code(101), entry));
        EXPECT_EQ(file.getServiceCode(), -1);
        EXPECT_EQ(file.getMediaUUID(), "");
    }
}

TEST(ZozuFile, HeaderQueriesAndSortedLinks)
{
    // Must exist before the archive is parsed, because the line checked next is logged during
    // parsing.
    LogCapture log;
    auto book = Parsed<ZozuFile>("book.zozu");
    EXPECT_TRUE(log.Contains("Found extendInfo ...\n"));
    EXPECT_EQ(book->getServiceCode(), 0);
    EXPECT_EQ(book->getSuffixLength(), 5);
    EXPECT_EQ(book->getPrefixCode(), kPrefix);
    EXPECT_EQ(book->getMediaUUID(), "zozu-media-uuid-1");
    EXPECT_EQ(book->getLanguageVersion(), 7);
    EXPECT_EQ(book->getFileType(), 161);
    // Both ends belong to the range: the prefix followed by 00000 and the prefix followed by
    // 99999.
    EXPECT_EQ(book->getCodeRanges(), (std::vector<int64_t>{222223333300000, 222223333399999}));
    std::vector<std::string> suffixes;
    book->getSuffixes(suffixes);
    // Suffixes are padded to five digits and sorted. Lead link 00300 is listed although it serves
    // no clip itself, while 00401, 00402 and 00513, whose type or game mode is missing or unknown,
    // do not appear.
    EXPECT_EQ(suffixes,
              (std::vector<std::string>{"00101", "00102", "00201", "00300", "00301", "00305", "00306", "00307", "00312",
                                        "00420", "00510", "00511", "00512", "00514", "00515"}));
    ProductBaseInfo info;
    book->getBaseInfo(info);
    EXPECT_EQ(info.author, "A. Writer");
    EXPECT_EQ(info.fileFormat, "zozu");
    EXPECT_EQ(info.goodsName, "Zozu Book");
    EXPECT_EQ(info.producer, "Korvane");
    EXPECT_EQ(info.publishing, "Korvane");
    EXPECT_EQ(info.uuid, "zozu-media-uuid-1");
    // The size is the byte count of the archive file itself, written as decimal text.
    EXPECT_EQ(info.size, std::to_string(fileSize(FixturePath("book.zozu"))));

    auto empty = Parsed<ZozuFile>("no_links.zozu");
    EntryInfo entry;
    EXPECT_FALSE(empty->getNormalEntryInfo(code(101), entry));
    // The vector still holds the book's suffixes, which would hide whether this archive adds none.
    suffixes.clear();
    empty->getSuffixes(suffixes);
    EXPECT_TRUE(suffixes.empty());
}

TEST(ZozuFile, NormalEntries)
{
    auto book = Parsed<ZozuFile>("book.zozu");
    struct Case {
        int suffix;
        const char* clip; // nullptr: refused with 258
        const char* type;
    };
    const Case cases[] = {
        {101, "z00101", "mp3"},                          // a link with only CodeMode
        {102, "z00102", "mp3"},                          // its first reference names no resource
        {201, "z00201", "mp3"},                          // Type wins over CodeMode
        {420, "z00420", "ogg"}, {510, "game510", "mp3"}, // a game link's own clip
        {300, nullptr, ""},                              // a Lead link serves nothing itself
        {401, nullptr, ""},                              // a link without a type
        {402, nullptr, ""},                              // a link of an unknown type
        {999, nullptr, ""},
    };
    for (const Case& c : cases) {
        EntryInfo entry;
        // Cleared before each lookup, so that the 258 checked below comes from this call. The
        // refused cases follow one another, and a leftover value would otherwise pass.
        zavSetLastError(0);
        EXPECT_EQ(book->getNormalEntryInfo(code(c.suffix), entry), c.clip != nullptr) << c.suffix;
        if (c.clip) {
            EXPECT_EQ(ClipName(entry), c.clip);
            EXPECT_EQ(entry.type, c.type);
            EXPECT_EQ(entry.containerPath, FixturePath("book.zozu"));
        } else {
            EXPECT_EQ(zavLastError(), 258) << c.suffix;
        }
    }
}

TEST(ZozuFile, PageEntries)
{
    auto book = Parsed<ZozuFile>("book.zozu");
    struct Case {
        int page;
        std::vector<std::string> clips;
    };
    // The page is the suffix divided by 100, so 305 lies on page 3. There the Lead link narrows
    // the result to 05 to 07, which drops 00301 and 00312. Page 0 means the whole book: those two
    // return, while 00300 and 00515, though listed by getSuffixes, give no clip.
    const Case cases[] = {
        {3, {"z00305", "z00306", "z00307"}}, // the Lead link names entries 05 to 07
        {2, {"z00201"}},                     // no Lead link: 01 to 99
        {1, {"z00101", "z00102"}},
        {7, {}},
        {0,
         {"z00101", "z00102", "z00201", "z00301", "z00305", "z00306", "z00307", "z00312", "z00420", "game510",
          "game511", "game512", "game514"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageClips(*book, c.page), c.clips) << c.page;
}

TEST(ZozuFile, HotAreas)
{
    auto book = Parsed<ZozuFile>("book.zozu");
    // Reused for all calls below, so each successful call must replace the old paths: code 101
    // leaves two, 305 must then show one and 102 none.
    HotAreaInfo info;
    ASSERT_TRUE(book->getHotAreaInfo(code(101), info));
    EXPECT_EQ(ClipName(info.image), "zimg1");
    EXPECT_EQ(info.image.type, "jpg");
    ASSERT_EQ(info.paths.size(), 2u);
    ASSERT_EQ(info.paths[0].size(), 2u);
    // The values 1, 12 and 13 sit at the start and end of the first path and at the start of the
    // second, so a point put in the wrong path would show up.
    EXPECT_EQ(info.paths[0][0].x1, 1);
    EXPECT_EQ(info.paths[0][1].y3, 12);
    EXPECT_EQ(info.paths[1][0].x1, 13);

    ASSERT_TRUE(book->getHotAreaInfo(code(305), info));
    EXPECT_EQ(info.image.type, "png");
    ASSERT_EQ(info.paths.size(), 1u);
    EXPECT_EQ(info.paths[0].size(), 1u); // the point with a coordinate that is no number is left out

    ASSERT_TRUE(book->getHotAreaInfo(code(102), info)); // a hot link without paths
    EXPECT_TRUE(info.paths.empty());
    ASSERT_TRUE(book->getHotAreaInfo(code(301), info)); // page found, no hot link
    EXPECT_EQ(ClipName(info.image), "zimg3");
    EXPECT_TRUE(info.paths.empty());

    EXPECT_FALSE(book->getHotAreaInfo(code(201), info)); // pageno "02" never matches page 2
    EXPECT_FALSE(book->getHotAreaInfo(code(401), info)); // the page image is not a member
    EXPECT_FALSE(book->getHotAreaInfo(code(901), info));
    EXPECT_FALSE(book->getHotAreaInfo("short", info));
    // The same code succeeds in book.zozu. This archive parses too, but offers no hot area for it.
    EXPECT_FALSE(Parsed<ZozuFile>("no_extend.zozu")->getHotAreaInfo(code(101), info));
}

TEST(ZozuFile, FindGameItems)
{
    auto book = Parsed<ZozuFile>("book.zozu");
    // Shared by all calls, so lists and counts from an earlier game must not survive: 510 fills
    // reFoundMedias with two clips and 511 must leave it empty.
    FindGameItem item;
    ASSERT_TRUE(book->getFindGameItem(code(510), item));
    EXPECT_EQ(item.mode, 1);
    EXPECT_EQ(item.failureCount, 3);
    // Targets are stored as five-digit suffixes without the prefix, the same form that serves as
    // the key of subjectMedias below.
    EXPECT_EQ(item.targets, (std::vector<std::string>{"00101", "00102", "00301"}));
    EXPECT_EQ(ClipNames(item.medias), std::vector<std::string>{"game510"});
    // Order counts: the numbered clips come first and the "Last" clip closes the list.
    EXPECT_EQ(ClipNames(item.foundMedias), (std::vector<std::string>{"g510_found1", "g510_found2", "g510_foundLast"}));
    EXPECT_EQ(ClipNames(item.reFoundMedias), (std::vector<std::string>{"g510_re1", "g510_re2"}));

    ASSERT_TRUE(book->getFindGameItem(code(511), item));
    EXPECT_EQ(item.mode, 2);
    EXPECT_TRUE(item.reFoundMedias.empty());

    ASSERT_TRUE(book->getFindGameItem(code(512), item));
    EXPECT_EQ(item.mode, 3);
    EXPECT_EQ(item.targets.size(), 3u); // the 14-character target is left out
    // Checked before the lookup, because indexing a standard map with an absent key would insert
    // an empty entry.
    ASSERT_EQ(item.subjectMedias.size(), 3u);
    EXPECT_EQ(ClipName(item.subjectMedias["00301"]), "g512_subj301");

    ASSERT_TRUE(book->getFindGameItem(code(514), item));
    EXPECT_TRUE(item.targets.empty());
    EXPECT_EQ(item.failureCount, 0); // no FailureCount element
    // A reference without a resource keeps its place as an empty entry.
    EXPECT_EQ(ClipNames(item.notFoundMedias), (std::vector<std::string>{"g514_miss1", "(empty)", "g514_missLast"}));

    EXPECT_FALSE(book->getFindGameItem(code(513), item)); // unknown game mode: skipped link
    EXPECT_FALSE(book->getFindGameItem(code(101), item));
}

TEST(ZozuFile, StreamAttachedArchiveStaysReadable)
{
    FILE* stream = std::fopen(FixturePath("book.zozu").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    // Built from an open stream instead of a path, so there is no file name to reopen later. The
    // stream has to stay open after parse() for the queries that follow.
    ZozuFile file{ZAVFile(stream)};
    ASSERT_TRUE(file.parse());
    EXPECT_TRUE(file.file().isOpen());
    EntryInfo entry;
    ASSERT_TRUE(file.getNormalEntryInfo(code(102), entry));
    EXPECT_EQ(entry.length, 1013u);
    HotAreaInfo info;
    EXPECT_TRUE(file.getHotAreaInfo(code(101), info));
}

TEST(ZozuFile, EncryptedMemberIsNotServed)
{
    auto file = Parsed<ZozuFile>("encrypted.zozu");
    EntryInfo entry;
    // Encryption blocks only the member concerned: the archive still parses, 102 is refused and
    // 101 is served afterwards through the same entry object.
    EXPECT_FALSE(file->getNormalEntryInfo(code(102), entry));
    ASSERT_TRUE(file->getNormalEntryInfo(code(101), entry));
    EXPECT_EQ(ClipName(entry), "z00101");
}
