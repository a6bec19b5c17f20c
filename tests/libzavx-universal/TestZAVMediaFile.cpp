/*
 * Checks the parser for .zav containers against fixtures that are sound, cut short or damaged in
 * one place. A file is first parsed, which either refuses it as a whole or keeps it and drops the
 * damaged parts, and is then asked for clips, page images, hot areas and find games. Answers are
 * compared through the names of the clips they point to, so a wrong offset shows up as a wrong
 * name. Lookups report failure through the shared last error, which is why it is set to 0 before a
 * lookup whose error is checked.
 */
#include "libzavx-universal/containers/ZAVMediaFile.h"
#include "tests/libzavx-universal/MediaVaultTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mvtest;

namespace {

// The prefixes of range_s0.zav and book_s0.zav. With ten digits they leave five for the suffix, so
// suffix 150 makes the code 123456789000150.
const char kRange[] = "1234567890";
const char kBook[] = "1111122222";

} // namespace

TEST(ZavFile, EveryCheckRefusesItsMutatedFile)
{
    struct Case {
        const char* fixture;
        const char* logLine;
    };
    // parse answers with a plain false in all these cases, so the log line is what proves that the
    // intended check refused the file and not an earlier one.
    const Case cases[] = {
        {"missing.zav", "CreateFile("},
        {"bad_flag.zav", "flag(ZAW) or version(14) not right\n"},
        {"bad_version13.zav", "flag(ZAV) or version(13) not right\n"},
        {"bad_version15.zav", "flag(ZAV) or version(15) not right\n"},
        {"bad_item_type.zav", "unsupported index_item_type: 2\n"},
        {"bad_table_offset.zav", "read media_index_table error: "},
        {"bad_suffix_min.zav", "suffix_max(100001) or suffix_min(100000) isn't right\n"},
        {"bad_suffix_order.zav", "suffix_max(120) or suffix_min(150) isn't right\n"},
        {"bad_checksum.zav", "checksum doesn't match, from head: "},
        {"bad_checksum_max.zav", "checksum doesn't match, from head: "},
        {"table_too_big.zav", "index table of 16777116 items does not fit in the file\n"},
        {"no_ext_head.zav", "extendHeadLength is 0: no service-code block.\n"},
        {"ext_head_1099.zav", "extendHeadLength is 1099: no service-code block.\n"},
        {"incomplete.zav", "incomplete file\n"},
        {"short_ext_head.zav", "unable to parse extended head.\n"},
        {"bad_service_offset.zav", "Get serviceCode out.\n"},
    };
    for (const Case& c : cases) {
        // A capture for each file keeps lines of earlier fixtures from satisfying the check.
        LogCapture log;
        ZavFile file{ZAVFile(FixturePath(c.fixture))};
        EXPECT_FALSE(file.parse()) << c.fixture;
        EXPECT_TRUE(log.Contains(c.logLine)) << c.fixture << "\n" << log.Text();
        // A refused file must not keep its handle open.
        EXPECT_FALSE(file.file().isOpen()) << c.fixture;
        EntryInfo entry;
        zavSetLastError(0);
        EXPECT_FALSE(file.getNormalEntryInfo(Code(kRange, 150), entry));
        // A file that never parsed answers 768, whereas a parsed file without the wanted code
        // answers 258, so a caller can tell the two apart.
        EXPECT_EQ(zavLastError(), 768) << c.fixture;
    }
    // A checksum mismatch leaves a second line besides the one with the sums, and the table above
    // can check just one line for a fixture.
    LogCapture log;
    ZavFile table{ZAVFile(FixturePath("bad_checksum.zav"))};
    table.parse();
    EXPECT_TRUE(log.Contains("mediaIndexTable check failed.\n"));
}

// A range count larger than the block holds is cut to the ranges stored in it.
TEST(ZavFile, RangeCountIsCutToTheBlock)
{
    LogCapture log;
    auto cut = Parsed<ZavFile>("short_ranges.zav");
    auto whole = Parsed<ZavFile>("s2.zav");
    EXPECT_EQ(cut->getCodeRanges(), whole->getCodeRanges());
    // Ranges come as a flat list of first and last codes, so the two ranges left after the cut
    // make four numbers.
    EXPECT_EQ(cut->getCodeRanges().size(), 4u);
    EXPECT_TRUE(log.Contains("range count 4000 cut to the 2 ranges of the block\n"));
}

TEST(ZavFile, DamagedPageBlocksAndFindRecordsLeaveTheFileUsable)
{
    struct Case {
        const char* fixture;
        const char* logLine;
        bool hotAreas;
    };
    // These blocks are extras: if one is damaged, parse still succeeds and the clips stay
    // reachable. Damage that makes the image block unreadable costs the hot areas too, while a bad
    // hot link or find record doesn't touch page 1. The plain book_s0.zav is listed because it
    // loses its page 2 image in the same way.
    const Case cases[] = {
        {"image_bad_head_len.zav", "illegal image_and_area_head_len: ", false},
        {"image_bad_count.zav", "illegal image_count: 4000\n", false},
        {"image_bad_area_count.zav", "area_count is not right: ", false},
        {"image_offset_eof.zav", "read image_and_area_head_len failed: ", false},
        {"hotlink_overrun.zav", "hot link 4 of 4 runs past the block\n", true}, // the first three stay
        {"find_cut.zav", "read media ref error: ", true},
        {"book_s0.zav", "image of page 2 dropped: ", true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        ZavFile file{ZAVFile(FixturePath(c.fixture))};
        ASSERT_TRUE(file.parse()) << c.fixture;
        EXPECT_TRUE(log.Contains(c.logLine)) << c.fixture << "\n" << log.Text();
        HotAreaInfo info;
        EXPECT_EQ(file.getHotAreaInfo(Code(kBook, 101), info), c.hotAreas) << c.fixture;
        EntryInfo entry;
        EXPECT_TRUE(file.getNormalEntryInfo(Code(kBook, 101), entry)) << c.fixture;
    }
    LogCapture log;
    ZavFile cut{ZAVFile(FixturePath("find_cut.zav"))};
    ASSERT_TRUE(cut.parse());
    FindGameItem item;
    // The cut was logged during parse, which still succeeded. The record is missed only when a
    // game is asked for, and that query writes a line of its own.
    EXPECT_FALSE(cut.getFindGameItem(Code(kBook, 517), item));
    EXPECT_TRUE(log.Contains("couldn't find suffix 00517 in record\n"));
}

// The last record claims more points than the block holds: it alone is dropped.
TEST(ZavFile, OverrunningHotLinkKeepsImagesAndEarlierRecords)
{
    auto book = Parsed<ZavFile>("book_s0.zav");
    auto overrun = Parsed<ZavFile>("hotlink_overrun.zav");
    // These suffixes belong to the three records in front of the overrunning one. They are
    // compared with the sound book, so a reader that gave up on the whole block would be noticed.
    for (int suffix : {101, 301, 305}) {
        HotAreaInfo whole, kept;
        ASSERT_TRUE(book->getHotAreaInfo(Code(kBook, suffix), whole)) << suffix;
        ASSERT_TRUE(overrun->getHotAreaInfo(Code(kBook, suffix), kept)) << suffix;
        EXPECT_EQ(ClipName(kept.image), ClipName(whole.image)) << suffix;
        ASSERT_EQ(kept.paths.size(), whole.paths.size()) << suffix;
        for (size_t i = 0; i < kept.paths.size(); ++i)
            EXPECT_EQ(kept.paths[i].size(), whole.paths[i].size()) << suffix;
    }
    // Suffix 302 lost its record but lies on page 3, so the page image is still found and only the
    // paths are empty. That counts as success.
    HotAreaInfo info;
    ASSERT_TRUE(overrun->getHotAreaInfo(Code(kBook, 302), info));
    EXPECT_EQ(ClipName(info.image), "page3");
    EXPECT_TRUE(info.paths.empty());
}

TEST(ZavFile, CodesToItemsAcrossServiceCodes)
{
    struct Case {
        const char* fixture;
        std::string code;
        const char* clip; // nullptr: refused with 258
    };
    // Services 0 and 1 split a code into prefix and suffix, 10+5 and 12+3 digits, and both must
    // match. Service 2 counts from the start of the first range and takes a fixed 101 off in the
    // second: 200 leads to item 99, 250 to 149 and 299 to 198. So the codes ending in 099 and 200
    // both reach u099.
    const Case cases[] = {
        {"range_s0.zav", Code(kRange, 150), "r150"},
        {"range_s0.zav", Code(kRange, 100), "r100"},
        {"range_s0.zav", Code(kRange, 199), "r199"},
        {"range_s0.zav", Code(kRange, 99), nullptr},
        {"range_s0.zav", Code(kRange, 200), nullptr},
        {"range_s0.zav", Code(kRange, 101), nullptr},       // no media
        {"range_s0.zav", Code(kRange, 120), nullptr},       // as long as the file
        {"range_s0.zav", Code(kRange, 130), nullptr},       // runs past the end
        {"range_s0.zav", Code(kRange, 140), nullptr},       // offset 0
        {"range_s0.zav", Code("1234567891", 150), nullptr}, // another prefix
        {"range_s0.zav", "12345678900015x", nullptr},
        {"s1.zav", Code("123456789012", 12, 3), "t012"},
        {"s1.zav", Code("123456789012", 5, 3), "t005"},
        {"s1.zav", Code("123456789012", 4, 3), nullptr},
        {"s1.zav", Code("123456789012", 21, 3), nullptr},
        {"s1.zav", Code("123456789013", 12, 3), nullptr},
        {"s2.zav", "100000000000000", "u000"},
        {"s2.zav", "100000000000050", "u050"},
        {"s2.zav", "100000000000099", "u099"},
        {"s2.zav", "100000000000200", "u099"}, // the stored gap rule
        {"s2.zav", "100000000000250", "u149"},
        {"s2.zav", "100000000000299", "u198"},
        {"s2.zav", "100000000000150", nullptr}, // between the ranges
        {"s2.zav", "099999999999999", nullptr},
        {"s2.zav", "100000000000300", nullptr},
        {"s2_norange.zav", "100000000000000", nullptr},
    };
    for (const Case& c : cases) {
        auto file = Parsed<ZavFile>(c.fixture);
        EntryInfo entry;
        // Cleared for each case, so the 258 expected of a refused code can't be left over from the
        // case before.
        zavSetLastError(0);
        const bool ok = file->getNormalEntryInfo(c.code, entry);
        EXPECT_EQ(ok, c.clip != nullptr) << c.fixture << " " << c.code;
        if (c.clip) {
            EXPECT_EQ(ClipName(entry), c.clip) << c.code;
            EXPECT_EQ(entry.type, "mp3");
            // Clip data starts at a multiple of 16 bytes in the file.
            EXPECT_EQ(entry.offset % 16, 0u);
        } else {
            EXPECT_EQ(zavLastError(), 258) << c.fixture << " " << c.code;
        }
    }
}

TEST(ZavFile, HeaderQueries)
{
    struct Case {
        const char* fixture;
        int service;
        int suffixLength;
        const char* prefix;
        std::vector<int64_t> ranges;
    };
    // For services 0 and 1 the range is worked out from the prefix and covers each possible
    // suffix: 1234567890 gives 00000 to 99999, although the items of that file span just 100 to
    // 199. Service 2 takes its ranges from the file and may have none. A service number such as 7
    // still parses, but has no prefix and no ranges.
    const Case cases[] = {
        {"range_s0.zav", 0, 5, "1234567890", {123456789000000, 123456789099999}},
        {"s1.zav", 1, 3, "123456789012", {123456789012000, 123456789012999}},
        {"s2.zav", 2, 0, "000000000000042", {100000000000000, 100000000000099, 100000000000200, 100000000000299}},
        {"s2_norange.zav", 2, 0, "000000000000042", {}},
        {"s7.zav", 7, 7, "", {}},
    };
    for (const Case& c : cases) {
        auto file = Parsed<ZavFile>(c.fixture);
        EXPECT_EQ(file->getServiceCode(), c.service) << c.fixture;
        EXPECT_EQ(file->getSuffixLength(), c.suffixLength) << c.fixture;
        EXPECT_EQ(file->getPrefixCode(), c.prefix) << c.fixture;
        EXPECT_EQ(file->getCodeRanges(), c.ranges) << c.fixture;
        EXPECT_EQ(file->getFileType(), 160);
    }
    auto book = Parsed<ZavFile>("book_s0.zav");
    EXPECT_EQ(book->getLanguageVersion(), 3);
    // The fixture's media UUID bytes are (prefix + i) & 0xff.
    std::string uuid;
    // The low byte of 1111122222 is 0x2E, so the sixteen bytes run from 0x2E to 0x3D.
    for (int i = 0; i < 16; ++i)
        uuid += hexText(std::vector<uint8_t>{uint8_t((1111122222 + i) & 0xFF)}.data(), 1);
    EXPECT_EQ(book->getMediaUUID(), uuid);
    // The list starts with an entry to show that getSuffixes appends to it. A caller that reuses a
    // list has to clear it first.
    std::vector<std::string> suffixes{"kept"};
    book->getSuffixes(suffixes);
    EXPECT_EQ(suffixes, (std::vector<std::string>{"kept", "00101", "00102", "00250", "00301", "00305", "00399", "00510",
                                                  "00511", "00512", "00513", "00514", "00515", "00518"}));
    ProductBaseInfo info;
    // The container holds no goods ID, so getBaseInfo must leave this field as it was and not
    // blank it.
    info.goodsID = "kept";
    book->getBaseInfo(info);
    EXPECT_EQ(info.goodsName, "Book of 1111122222");
    EXPECT_EQ(info.publicationName, info.goodsName);
    EXPECT_EQ(info.publisher, "Korvane Press");
    EXPECT_EQ(info.publishing, "Korvane Press");
    EXPECT_EQ(info.fileFormat, "zav");
    EXPECT_EQ(info.author, "\xE6\x9C\xAA\xE7\x9F\xA5");
    EXPECT_EQ(info.uuid, uuid);
    // The size is the length of the whole file, handed over as decimal text.
    EXPECT_EQ(info.size, std::to_string(fileSize(FixturePath("book_s0.zav"))));
    EXPECT_EQ(info.goodsID, "kept");
}

TEST(ZavFile, PageEntries)
{
    auto book = Parsed<ZavFile>("book_s0.zav");
    struct Case {
        int page;
        std::vector<std::string> clips;
    };
    // The page of a clip is its suffix divided by 100, so 301, 305 and 399 are on page 3. Page 0
    // stands for the whole book and includes the game clips. An empty page gives an empty list.
    // Suffix 518 is named by getSuffixes but isn't among these entries.
    const Case cases[] = {
        {3, {"b00301", "b00305", "b00399"}},
        {2, {"b00250"}},
        {4, {}},
        {0,
         {"b00101", "b00102", "b00250", "b00301", "b00305", "b00399", "game510", "game511", "game512", "game513",
          "game514", "game515"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageClips(*book, c.page), c.clips) << c.page;
    auto range = Parsed<ZavFile>("range_s0.zav"); // items 120, 130 and 140 are not inside the file
    EXPECT_EQ(PageClips(*range, 1), (std::vector<std::string>{"r100", "r150", "r199"}));
}

TEST(ZavFile, HotAreas)
{
    auto book = Parsed<ZavFile>("book_s0.zav");
    // The capture starts after parsing, so the lines checked below come from the queries
    // themselves.
    LogCapture log;
    HotAreaInfo info;
    ASSERT_TRUE(book->getHotAreaInfo(Code(kBook, 101), info));
    EXPECT_EQ(ClipName(info.image), "page1");
    EXPECT_EQ(info.image.type, "jpeg");
    ASSERT_EQ(info.paths.size(), 2u);
    ASSERT_EQ(info.paths[0].size(), 2u);
    EXPECT_EQ(info.paths[0][1].x1, 7);
    EXPECT_EQ(info.paths[0][1].y3, 12);
    EXPECT_EQ(info.paths[1][0].x1, -1); // signed
    // Coordinates are signed: 40000 in 16 bits reads as 40000 - 65536 = -25536.
    EXPECT_EQ(info.paths[1][0].y3, -25536);

    // When the stored page and the page worked out from the suffix differ, the suffix decides
    // which image is used. The stored paths are kept and the mismatch is just logged.
    ASSERT_TRUE(book->getHotAreaInfo(Code(kBook, 305), info)); // stored on page 2, found on page 3
    EXPECT_EQ(ClipName(info.image), "page3");
    ASSERT_EQ(info.paths.size(), 1u);
    EXPECT_EQ(info.paths[0][0].x1, 50);
    EXPECT_TRUE(log.Contains("but their page numbers not identical(2!=3), proceed anyway"));

    ASSERT_TRUE(book->getHotAreaInfo(Code(kBook, 102), info));
    EXPECT_EQ(ClipName(info.image), "page1");
    // The same info object held a path from suffix 305 a moment ago, so this also shows that a
    // query clears old results.
    EXPECT_TRUE(info.paths.empty());
    EXPECT_TRUE(log.Contains("Image found, but hotlink for suffix 00102 is missing.\n"));

    // Page 2's image was dropped; page 3 keeps its own image.
    EXPECT_FALSE(book->getHotAreaInfo(Code(kBook, 250), info));
    ASSERT_TRUE(book->getHotAreaInfo(Code(kBook, 301), info));
    EXPECT_EQ(ClipName(info.image), "page3");

    // The pages of the book run from 1 to 3. Suffix 1 gives page 0 and suffix 401 gives page 4, so
    // both ends of the check are covered.
    EXPECT_FALSE(book->getHotAreaInfo(Code(kBook, 1), info));
    EXPECT_TRUE(log.Contains("Wrong pageNr(0) from suffixCode(00001), max: 3\n"));
    EXPECT_FALSE(book->getHotAreaInfo(Code(kBook, 401), info));
    EXPECT_TRUE(log.Contains("Wrong pageNr(4) from suffixCode(00401), max: 3\n"));
    EXPECT_TRUE(book->getHotAreaInfo("00101", info)); // a bare suffix works as well

    auto range = Parsed<ZavFile>("range_s0.zav"); // no page block at all
    EXPECT_FALSE(range->getHotAreaInfo(Code(kRange, 150), info));
}

TEST(ZavFile, FindGameItems)
{
    auto book = Parsed<ZavFile>("book_s0.zav");
    FindGameItem item;
    // A full game has its own clip, the suffixes to find, and clips for a hit, a miss and a
    // repeated hit. The lists keep their stored order, with the clip for the last hit or miss at
    // the end, so a reader of them can rely on position.
    ASSERT_TRUE(book->getFindGameItem(Code(kBook, 510), item));
    EXPECT_EQ(item.mode, 1);
    EXPECT_EQ(item.code, Code(kBook, 510));
    EXPECT_EQ(item.failureCount, 3);
    EXPECT_EQ(ClipNames(item.medias), std::vector<std::string>{"game510"});
    EXPECT_EQ(item.targets, (std::vector<std::string>{"00101", "00102", "00301"}));
    EXPECT_EQ(ClipNames(item.foundMedias), (std::vector<std::string>{"g510_found1", "g510_found2", "g510_foundLast"}));
    EXPECT_EQ(ClipNames(item.notFoundMedias), (std::vector<std::string>{"g510_miss1", "g510_miss2", "g510_missLast"}));
    EXPECT_EQ(ClipNames(item.reFoundMedias), (std::vector<std::string>{"g510_re1", "g510_re2"}));
    // Mode 1 has no clips for single targets. They appear with mode 3 below, where they are keyed
    // by the suffix of the target.
    EXPECT_TRUE(item.subjectMedias.empty());

    ASSERT_TRUE(book->getFindGameItem(Code(kBook, 511), item));
    EXPECT_EQ(item.mode, 2);
    ASSERT_TRUE(book->getFindGameItem(Code(kBook, 512), item));
    EXPECT_EQ(item.mode, 3);
    ASSERT_EQ(item.subjectMedias.size(), 3u);
    EXPECT_EQ(ClipName(item.subjectMedias["00102"]), "g512_subj102");

    struct Refused {
        int suffix;
        const char* logLine;
    };
    // A null log line means that the refusal must leave the log alone: asking about an ordinary
    // clip or an unknown suffix is normal use. A damaged record is logged. The mode number in the
    // message for 513 isn't counted like item.mode, since 512 is accepted with item.mode 3.
    const Refused refused[] = {
        {513, "Unexpected find mode: 3\n"},
        {514, "couldn't find suffix 00514 in record\n"}, // no targets
        {515, "couldn't find suffix 00515 in record\n"}, // 65 targets
        {516, "couldn't find suffix 00516 in record\n"}, // an item without media is not read
        {101, nullptr},                                  // a normal item: refused quietly
        {600, nullptr},                                  // beyond the table: refused quietly
    };
    for (const Refused& r : refused) {
        LogCapture log;
        EXPECT_FALSE(book->getFindGameItem(Code(kBook, r.suffix), item)) << r.suffix;
        EXPECT_TRUE(log.Holds(r.logLine)) << r.suffix << "\n" << log.Text();
    }
    auto range = Parsed<ZavFile>("range_s0.zav"); // 8-byte items carry no games
    EXPECT_FALSE(range->getFindGameItem(Code(kRange, 150), item));
}

TEST(ZavFile, StreamAttachedFileStaysReadable)
{
    FILE* stream = std::fopen(FixturePath("range_s0.zav").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    // The braces are needed: with round brackets this line would declare a function that takes a
    // parameter named stream.
    ZavFile file{ZAVFile(stream)};
    ASSERT_TRUE(file.parse());
    EXPECT_TRUE(file.file().isOpen());
    ASSERT_TRUE(file.parse()); // a second parse reads the same stream again
    EntryInfo entry;
    ASSERT_TRUE(file.getNormalEntryInfo(Code(kRange, 150), entry));
    EXPECT_EQ(entry.length, 1150u);
    // A file attached by stream has no path to report, so its entries can be read only through the
    // file object and not by opening a path.
    EXPECT_EQ(entry.containerPath, "");
}
