// The hot-area parser and list windows, under AddressSanitizer and LeakSanitizer.
#include "tests/libpdflinks/PdfLinksTestSupport.h"

#include <climits>
#include <gtest/gtest.h>
#include <regex>

using namespace pdftest;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the spaces only group the
// fields. Multi-byte numbers are little-endian: "0100" is 1 and "07000000" is 7.
std::string Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text)).toStdString();
}

// What one parse gave. The test owns the list and frees it with ZavFreeHotList, else LeakSanitizer
// reports it.
struct TParsed {
    int result = 0;
    ZavHotList list{0, 0, nullptr};
    std::string errors;
};

// Parses with a parser of its own and closes it before returning, so a test that looks at the list
// also shows that it does not depend on a living parser. A caller passes `start` to hand over a
// list head with an odd count or capacity.
TParsed Parse(const std::string& bytes, int version, ZavHotList start = {0, 0, nullptr})
{
    TParsed p;
    p.list = start;
    ZavParser* parser = OpenParser();
    {
        TStderrCapture capture;
        p.result = ParseHotlink(parser, reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()), &p.list, &version);
        p.errors = capture.Text();
    }
    CloseParser(parser);
    return p;
}

const char* const kShortLine = "src\\\\zav_parser\\(\\d+\\):Hot-area data ends inside a record\n";

} // namespace

TEST(TestPdfLinksParser, DocumentedExampleGivesItsPoint)
{
    // Suffix 7 in four bytes, page 1 in two, fill rule 0 and path count 1 in one byte each; then
    // the path's point count 1 in two bytes, the point type in one, and six 16-bit coordinates:
    // left 1,2, right 3,4, anchor 10,20.
    TParsed p = Parse(Hex("07000000 0100 00 01 0100 00 0100 0200 0300 0400 0A00 1400"), 2);
    ASSERT_EQ(p.result, 1);
    ASSERT_EQ(p.list.count, 1);
    const ZavHotArea& a = p.list.items[0];
    EXPECT_EQ(a.suffix, 7u);
    EXPECT_EQ(a.pageNo, 1);
    EXPECT_EQ(a.fillRule, 0);
    ASSERT_EQ(a.pathCount, 1);
    ASSERT_EQ(a.paths[0].pointCount, 1);
    const ZavHotPoint& pt = a.paths[0].points[0];
    // The unary plus promotes the small integer to int; without it a failing check would print the
    // uint8_t as a character.
    EXPECT_EQ(+pt.pointType, 0);
    EXPECT_EQ(+pt.leftDirPointX, 1);
    EXPECT_EQ(+pt.leftDirPointY, 2);
    EXPECT_EQ(+pt.rightDirPointX, 3);
    EXPECT_EQ(+pt.rightDirPointY, 4);
    EXPECT_EQ(+pt.anchorPointX, 10);
    EXPECT_EQ(+pt.anchorPointY, 20);
    EXPECT_EQ(p.errors, "");
    ZavFreeHotList(&p.list);
}

TEST(TestPdfLinksParser, VersionDecidesTheLeaderFields)
{
    // The shortest whole version 2 record: eight bytes, with the path count straight after the
    // fill rule.
    TParsed v2 = Parse(Hex("07000000 0100 01 00"), 2);
    ASSERT_EQ(v2.list.count, 1);
    EXPECT_EQ(v2.list.items[0].pathCount, 0);
    EXPECT_EQ(v2.list.items[0].fillRule, 1);
    EXPECT_EQ(v2.errors, "");

    // Version 3 puts two four-byte leader numbers between the fill rule and the path count. Here
    // they are 5 and 6, and the final 00 is the path count.
    const std::string bytes = Hex("07000000 0100 01 05000000 06000000 00");
    TParsed asV2 = Parse(bytes, 2);
    TParsed asV3 = Parse(bytes, 3);
    ASSERT_EQ(asV3.list.count, 1);
    EXPECT_EQ(asV3.list.items[0].leaderFirst, 5u);
    EXPECT_EQ(asV3.list.items[0].leaderLast, 6u);
    EXPECT_EQ(asV3.list.items[0].pathCount, 0);
    // Read as version 2, the first leader byte becomes the path count.
    EXPECT_EQ(asV2.list.items[0].pathCount, 5);
    // Version 2 has no leader fields, so they stay 0 instead of keeping stray memory.
    EXPECT_EQ(asV2.list.items[0].leaderFirst, 0u);
    for (TParsed* p : {&v2, &asV2, &asV3})
        ZavFreeHotList(&p->list);
}

TEST(TestPdfLinksParser, ShortDataCompletesTheRecordWithZeros)
{
    // The three bytes are the low ones of the suffix and the missing fourth counts as 0, giving
    // 0x00030201. Running short is not a failure: the result is 1 and one line goes to stderr.
    TParsed p = Parse(Hex("010203"), 3);
    ASSERT_EQ(p.result, 1);
    ASSERT_EQ(p.list.count, 1);
    EXPECT_EQ(p.list.items[0].suffix, 0x030201u);
    EXPECT_EQ(p.list.items[0].pageNo, 0);
    EXPECT_EQ(p.list.items[0].pathCount, 0);
    EXPECT_TRUE(std::regex_match(p.errors, std::regex(kShortLine)));
    ZavFreeHotList(&p.list);

    // One path of three points, cut five bytes into the first point.
    TParsed cut = Parse(Hex("07000000 0100 00 01 0300 AA 0100 0200"), 2);
    ASSERT_EQ(cut.list.count, 1);
    // The claimed count of 3 is kept and the array holds all three points, so code that loops up
    // to pointCount stays inside it.
    ASSERT_EQ(cut.list.items[0].paths[0].pointCount, 3);
    const ZavHotPoint* points = cut.list.items[0].paths[0].points;
    EXPECT_EQ(+points[0].pointType, 0xAA);
    EXPECT_EQ(+points[0].leftDirPointX, 1);
    EXPECT_EQ(+points[0].leftDirPointY, 2);
    EXPECT_EQ(+points[0].rightDirPointX, 0);
    EXPECT_EQ(+points[0].anchorPointY, 0);
    const ZavHotPoint zero{};
    // Comparing whole structs covers any padding as well as the fields, so the points after the
    // cut must be entirely zeroed memory.
    EXPECT_EQ(std::memcmp(&points[1], &zero, sizeof(zero)), 0);
    EXPECT_EQ(std::memcmp(&points[2], &zero, sizeof(zero)), 0);
    ZavFreeHotList(&cut.list);
}

TEST(TestPdfLinksParser, OnlyTheTrailingPathClaimsMissingPoints)
{
    // Two paths, the first claiming 65,535 points; the data ends inside it.
    TParsed p = Parse(Hex("07000000 0100 00 02 FFFF 01"), 2);
    ASSERT_EQ(p.list.count, 1);
    ASSERT_EQ(p.list.items[0].pathCount, 2);
    EXPECT_EQ(p.list.items[0].paths[0].pointCount, 65535);
    EXPECT_EQ(+p.list.items[0].paths[0].points[0].pointType, 1);
    // The second path's own count lies past the end of the data, so it reads as 0 and gets no
    // array. Only the path in which the data stopped keeps a count larger than what was there.
    EXPECT_EQ(p.list.items[0].paths[1].pointCount, 0);
    EXPECT_EQ(p.list.items[0].paths[1].points, nullptr);
    ZavFreeHotList(&p.list);
}

TEST(TestPdfLinksParser, CapacityGrowsByDoubling)
{
    // Eleven is one more than 10, so the array has to double once more and ends at 20, with nine
    // slots unused.
    std::string bytes;
    for (int i = 0; i < 11; ++i)
        bytes += Hex("01000000 0100 00 00");
    TParsed p = Parse(bytes, 2);
    EXPECT_EQ(p.list.count, 11);
    EXPECT_EQ(p.list.capacity, 20);
    ZavFreeHotList(&p.list);

    // A negative incoming capacity must act like 0, so growth ends at the same 20.
    TParsed negative = Parse(bytes, 2, ZavHotList{0, -3, nullptr});
    EXPECT_EQ(negative.list.capacity, 20);
    ZavFreeHotList(&negative.list);
}

TEST(TestPdfLinksParser, IncomingCountStartsAtZero)
{
    // A count of 5 with no items would make the first record land past the array.
    TParsed p = Parse(Hex("01000000 0100 00 00 02000000 0100 00 00"), 2, ZavHotList{5, 0, nullptr});
    ASSERT_EQ(p.result, 1);
    // Counting on from the incoming 5 would give 7; starting again gives 2, with the second record
    // at index 1.
    EXPECT_EQ(p.list.count, 2);
    EXPECT_EQ(p.list.items[1].suffix, 2u);
    ZavFreeHotList(&p.list);
}

TEST(TestPdfLinksParser, InvalidArguments)
{
    // These bytes are a valid version 2 record, so a refusal can only come from the one argument
    // that each row below spoils.
    const unsigned char data[8] = {1, 0, 0, 0, 1, 0, 0, 0};
    int version = 2;
    ZavParser* parser = OpenParser();
    ASSERT_NE(parser, nullptr);
    // `list` says whether a list is passed at all, `line` whether stderr must carry the message.
    struct TCase {
        ZavParser* parser;
        const unsigned char* data;
        int len;
        bool list;
        const int* version;
        bool line;
    };
    // A null list is the one refusal that stays silent; the other five rows print their line. All
    // of them return 0.
    const TCase cases[] = {
        {parser, data, 0, true, &version, true},  {parser, data, -1, true, &version, true},
        {parser, data, 8, true, nullptr, true},   {parser, nullptr, 8, true, &version, true},
        {nullptr, data, 8, true, &version, true}, {parser, data, 8, false, &version, false},
    };
    for (const TCase& c : cases) {
        ZavHotList list{0, 0, nullptr};
        TStderrCapture capture;
        EXPECT_EQ(ParseHotlink(c.parser, c.data, c.len, c.list ? &list : nullptr, c.version), 0);
        const std::string errors = capture.Text();
        EXPECT_EQ(std::regex_match(errors, std::regex("src\\\\zav_parser\\(\\d+\\):Invalid input arguments\n")), c.line)
            << errors;
        EXPECT_EQ(list.items, nullptr);
    }
    CloseParser(parser);
    CloseParser(nullptr);
}

TEST(TestPdfLinksParser, FailedAllocationEmptiesTheList)
{
    // Growth starts from the incoming capacity, so INT_MAX makes the first allocation impossibly
    // large. The list is then reset to empty, which is why nothing is freed here.
    TParsed p = Parse(Hex("01000000 0100 00 00"), 2, ZavHotList{0, INT_MAX, nullptr});
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.list.count, 0);
    EXPECT_EQ(p.list.capacity, 0);
    EXPECT_EQ(p.list.items, nullptr);
    EXPECT_TRUE(std::regex_match(p.errors, std::regex("src\\\\zav_parser\\(\\d+\\):Failed alloc memory\n")))
        << p.errors;
}

TEST(TestPdfLinksParser, ListOutlivesTheParserAndCloseFreesTheIncomingHead)
{
    // The incoming items are the parser's to free; LeakSanitizer checks that both lists go.
    ZavHotList list{1, 1, static_cast<ZavHotArea*>(std::calloc(1, sizeof(ZavHotArea)))};
    // Area, path and points are separate calloc blocks, so a parser that freed only the outer
    // array would leak the inner two and be caught.
    list.items[0].pathCount = 1;
    list.items[0].paths = static_cast<ZavHotPath*>(std::calloc(1, sizeof(ZavHotPath)));
    list.items[0].paths[0].pointCount = 2;
    list.items[0].paths[0].points = static_cast<ZavHotPoint*>(std::calloc(2, sizeof(ZavHotPoint)));
    const std::string bytes = Hex("07000000 0100 00 01 0100 00 0100 0200 0300 0400 0A00 1400");
    int version = 2;
    ZavParser* parser = OpenParser();
    {
        TStderrCapture capture;
        ASSERT_EQ(ParseHotlink(parser, reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()), &list, &version),
                  1);
    }
    CloseParser(parser);
    ASSERT_EQ(list.count, 1);
    // Read after the parser is closed: if the close freed the new list too, AddressSanitizer would
    // stop here.
    EXPECT_EQ(+list.items[0].paths[0].points[0].anchorPointY, 20);
    ZavFreeHotList(&list);
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(list.count, 0);
}

TEST(TestPdfLinksParser, Windows)
{
    ZavHotArea items[5] = {};
    const ZavHotList list{5, 5, items};
    const ZavHotList empty{0, 0, nullptr};
    struct TCase {
        const ZavHotList* list;
        int offset;
        int count;
        bool out;
        int result;
    };
    // 0 is success, -2 a window outside the list, -1 a bad argument. Offset 2 with count 3 ends
    // exactly at 5 and fits; count 4 ends at 6 and does not. Offset 3 with INT_MAX would overflow
    // a plain int sum. The offset must be below the list's count, so offset 5 fails even for count
    // 0, as does 0,0 on the empty list.
    const TCase cases[] = {
        {&list, 2, 3, true, 0},    {&list, 2, 4, true, -2},  {&list, 3, INT_MAX, true, -2}, {&list, 5, 0, true, -2},
        {&empty, 0, 0, true, -2},  {&empty, 3, 1, true, -2}, {&list, -1, 1, true, -1},      {&list, 1, -1, true, -1},
        {nullptr, 0, 1, true, -1}, {&list, 0, 1, false, -1},
    };
    for (const TCase& c : cases) {
        // Starts at -7 so that a field the call forgot to set shows up.
        ZavHotList out{-7, -7, nullptr};
        EXPECT_EQ(GetOffsetZAVPathListParam(c.list, c.offset, c.count, c.out ? &out : nullptr), c.result)
            << c.offset << "," << c.count;
        if (c.result == 0) {
            EXPECT_EQ(out.count, c.count);
            EXPECT_EQ(out.capacity, c.count);
            // The window is a view into the caller's array, not a copy, so it must not be freed or
            // outlive that array.
            EXPECT_EQ(out.items, &items[c.offset]);
        }
    }
}
