/*
 * Feeds short XML texts, put together in memory, to two XML readers and checks what they keep,
 * drop and refuse. For code resources, small builders wrap fragments into a whole document, and
 * ParsedResource constructs a reader and parses at once, so a test looks only at the result.
 * Lookups by code or UUID follow a successful parse, since they are answered from what it read.
 * Where a skipped or refused item must be reported, a log capture is set up before the parse.
 */
#include "libzavx-universal/containers/ZOZUCodeResource.h"
#include "libzavx-universal/containers/ZOZUExtendInfo.h"
#include "tests/libzavx-universal/MediaVaultTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mvtest;

namespace {

std::string resources(const std::string& info, const std::string& links, const std::string& rest = "")
{
    return "<ZAVCodeResources><ZAVCodeResourcesInfo>" + info + "</ZAVCodeResourcesInfo><Links>" + links + "</Links>"
           + rest + "</ZAVCodeResources>";
}

// Version has to be exactly 2.0 or the parse fails. The blanks around the author and the escaped
// ampersand are there to be checked after parsing.
const char kInfo[] = "<Version>2.0</Version><ContentVersion>7</ContentVersion><PrefixCode>1234567890</PrefixCode>"
                     "<UUID>u-1</UUID><Author> spaced </Author><Publisher>P &amp; Q</Publisher>";

std::string normalLink(const std::string& attrs, const std::string& code, const std::string& refs = "")
{
    return "<Link " + attrs + "><ZAVCode>" + code + "</ZAVCode><ResourceRefs>" + refs + "</ResourceRefs></Link>";
}

// The text passed in is a temporary that is gone once the declaration ends, so the parse runs
// inside the constructor and the tests afterwards read only what the reader holds.
struct ParsedResource {
    explicit ParsedResource(const std::string& xml) : reader(xml.data(), xml.size()) { ok = reader.parse(); }
    ZAVCodeResource reader;
    bool ok = false;
};

} // namespace

TEST(ZAVXMLReaders, CodeResourceVersionAndHeader)
{
    struct Case {
        const char* version;
        bool ok;
    };
    // The version is compared as it stands: a blank before or after 2.0 is refused just like 2.1
    // or an empty one.
    const Case cases[] = {{"2.0", true}, {"2.1", false}, {" 2.0", false}, {"2.0 ", false}, {"", false}};
    for (const Case& c : cases) {
        // A new capture for each case, so a message about an earlier version cannot satisfy the
        // check.
        LogCapture log;
        ParsedResource p(resources(std::string("<Version>") + c.version + "</Version>", ""));
        EXPECT_EQ(p.ok, c.ok) << c.version;
        if (!c.ok) {
            EXPECT_TRUE(log.Contains(std::string("Unsupported resource version: ") + c.version + "\n")) << c.version;
        }
    }
    ParsedResource p(resources(kInfo, ""));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.reader.PrefixCode, "1234567890");
    EXPECT_EQ(p.reader.Author, " spaced "); // whitespace kept
    EXPECT_EQ(p.reader.Publisher, "P & Q"); // entities processed
    EXPECT_EQ(p.reader.UUID, "u-1");
    EXPECT_TRUE(p.reader.links.empty());      // an empty Links element
    EXPECT_TRUE(p.reader.codeRanges.empty()); // no ISLICodeInfo
    EXPECT_EQ(p.reader.ServiceCode, "");
    EXPECT_EQ(p.reader.SuffixCodeLength, 0);

    // Two kinds of failure: unclosed tags already leave loaded() false, while a well-formed text
    // with another root loads and is refused only by parse().
    const std::string broken = "<ZAVCodeResources><ZAVCodeResourcesInfo>";
    ZAVCodeResource notXml(broken.data(), broken.size());
    EXPECT_FALSE(notXml.loaded());
    EXPECT_FALSE(notXml.parse());
    const std::string otherRoot = "<Other/>";
    ZAVCodeResource wrongRoot(otherRoot.data(), otherRoot.size());
    EXPECT_TRUE(wrongRoot.loaded());
    EXPECT_FALSE(wrongRoot.parse());
}

TEST(ZAVXMLReaders, CodeResourceLinksAreTypedSkippedAndSorted)
{
    LogCapture log;
    // Nine links go in and four come out, those with the codes 20, 3, 100 and 9. The Hide game is
    // dropped although its type and code are valid, so the mode decides as well.
    const std::string links =
        normalLink("Type=\"Normal\"", "20", "<ResourceRef>a</ResourceRef><ResourceRef></ResourceRef>")
        + normalLink("CodeMode=\"Normal\"", "3") + normalLink("Type=\"Lead\" CodeMode=\"Normal\"", "100")
        + normalLink("", "5") +               // no type
        normalLink("Type=\"Odd\"", "6") +     // unknown type
        normalLink("Type=\"Normal\"", "x7") + // code not a number
        normalLink("Type=\"Normal\"", "") +   // no code
        "<Link Type=\"FindGame\"><ZAVCode>8</ZAVCode><GameMode>Hide</GameMode></Link>"
        + "<Link Type=\"FindGame\"><ZAVCode>9</ZAVCode><GameMode>RandomFind</GameMode>"
          "<FailureCount>many</FailureCount><Targets><Target>t1</Target><Target/></Targets></Link>";
    ParsedResource p(resources(kInfo, links));
    ASSERT_TRUE(p.ok);
    std::vector<std::string> codes;
    for (const auto& link : p.reader.links)
        codes.push_back(link->code);
    // The order is by number; sorted as text, 100 would come before 20 and 3.
    EXPECT_EQ(codes, (std::vector<std::string>{"3", "9", "20", "100"}));
    EXPECT_EQ(p.reader.links[0]->kind, ZAVCodeResource::LINK_NORMAL);
    EXPECT_EQ(p.reader.links[3]->kind, ZAVCodeResource::LINK_LEAD); // Type wins over CodeMode
    // Index 1 is the game with code 9. The cast itself checks nothing and relies on the kind
    // tested right after it.
    const auto& game = static_cast<const ZAVCodeResource::Link_FindGame&>(*p.reader.links[1]);
    EXPECT_EQ(game.kind, ZAVCodeResource::LINK_FIND_GAME);
    EXPECT_EQ(game.failureCount, 0); // not a number: absent
    // Empty Target and ResourceRef elements leave no entry, so each of these lists holds one text.
    EXPECT_EQ(game.targets, std::vector<std::string>{"t1"});
    EXPECT_EQ(static_cast<const ZAVCodeResource::Link_Normal&>(*p.reader.links[2]).resourceRefs,
              std::vector<std::string>{"a"});
    EXPECT_TRUE(log.Contains("Cannot find a valid Link type of ContentVersion: 7\n"));
    EXPECT_EQ(p.reader.findLink("3"), p.reader.links[0]);
    // Codes are looked up by their text, so 03 does not find 3 although the numbers are equal.
    EXPECT_EQ(p.reader.findLink("03"), nullptr);
}

TEST(ZAVXMLReaders, CodeResourceGamesResourcesAndRanges)
{
    // Code 1 fills all the media lists, code 2 has nothing but a mode, and code 4 names an unknown
    // resource ahead of two known ones, in the reverse of their order in Resources.
    const std::string links =
        "<Link Type=\"FindGame\"><ZAVCode>1</ZAVCode><GameMode>RandomGenFind</GameMode>"
        "<FailureCount>4</FailureCount><ResourceRefs><ResourceRef>own</ResourceRef></ResourceRefs>"
        "<Targets><Target>A</Target><Target>B</Target></Targets>"
        "<FoundMedias><ResourceRef>f</ResourceRef></FoundMedias>"
        "<NotFoundMedias><ResourceRef>n1</ResourceRef><ResourceRef>n2</ResourceRef></NotFoundMedias>"
        "<ReFoundMedias><ResourceRef>r</ResourceRef></ReFoundMedias>"
        "<SubjectMedias><ResourceRef>sA</ResourceRef><ResourceRef>sB</ResourceRef></SubjectMedias></Link>"
        "<Link Type=\"FindGame\"><ZAVCode>2</ZAVCode><GameMode>OrderFind</GameMode></Link>"
        + normalLink("Type=\"Normal\"", "4",
                     "<ResourceRef>nope</ResourceRef><ResourceRef>r2</ResourceRef>"
                     "<ResourceRef>r1</ResourceRef>");
    const std::string rest = "<Resources><Resource><UUID>r1</UUID><Path>a/one.mp3</Path><type>audio</type></Resource>"
                             "<Resource><UUID>r2</UUID><Path>two.ogg</Path><Size>12</Size></Resource></Resources>";
    // The second range has no end code, which shows up as 0 in the flat list of start and end
    // pairs: 100, 199, 500, 0.
    const std::string info =
        std::string(kInfo)
        + "<ISLICodeInfo><ServiceCode>2</ServiceCode><SuffixCodeLength>5</SuffixCodeLength><ZAVCodeRanges>"
          "<ZAVCodeRange><ZAVCodeStartCode>100</ZAVCodeStartCode><ZAVCodeEndCode>199</ZAVCodeEndCode></ZAVCodeRange>"
          "<ZAVCodeRange><ZAVCodeStartCode>500</ZAVCodeStartCode></ZAVCodeRange></ZAVCodeRanges></ISLICodeInfo>";
    ParsedResource p(resources(info, links, rest));
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.reader.links.size(), 3u);
    // RandomGenFind gives the type that also has subjectMedias; the plain game made from OrderFind
    // must fail the same cast below.
    const auto* gen = dynamic_cast<const ZAVCodeResource::Link_FindGame_GenFind*>(p.reader.links[0].get());
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(gen->gameMode, 3);
    EXPECT_EQ(gen->failureCount, 4);
    EXPECT_EQ(gen->resourceRefs, std::vector<std::string>{"own"});
    EXPECT_EQ(gen->notFoundMedias, (std::vector<std::string>{"n1", "n2"}));
    EXPECT_EQ(gen->subjectMedias, (std::vector<std::string>{"sA", "sB"}));
    const auto* order = dynamic_cast<const ZAVCodeResource::Link_FindGame*>(p.reader.links[1].get());
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->gameMode, 2);
    EXPECT_EQ(dynamic_cast<const ZAVCodeResource::Link_FindGame_GenFind*>(order), nullptr);
    EXPECT_EQ(p.reader.codeRanges, (std::vector<int64_t>{100, 199, 500, 0}));
    EXPECT_EQ(p.reader.ServiceCode, "2");
    EXPECT_EQ(p.reader.SuffixCodeLength, 5);
    ASSERT_EQ(p.reader.resources.size(), 2u);
    EXPECT_EQ(p.reader.resources[1].Size, "12");
    // The references are nope, r2 and r1, so the answer is r2 and then r1.
    const auto found = p.reader.resourcesOf("4");
    ASSERT_EQ(found.size(), 2u); // the unknown reference is left out, order kept
    EXPECT_EQ(found[0].Path, "two.ogg");
    EXPECT_EQ(found[1].type, "audio");
    EXPECT_TRUE(p.reader.resourcesOf("").empty()); // only the first link counts: its one ref has no resource
    EXPECT_TRUE(p.reader.resourcesOf("9").empty());
    ZAVCodeResource::Resource out;
    EXPECT_FALSE(p.reader.findResource("nope", out));
    EXPECT_TRUE(p.reader.findResource("r1", out));
    EXPECT_EQ(out.Path, "a/one.mp3");
}

TEST(ZAVXMLReaders, ExtendInfoPagesKeepOrderAndMissingParts)
{
    // Page 1 has one full hotlink and one without Paths; page 2 lacks both its number and its
    // image. The two points have six and four attributes, and the second Path is empty.
    const std::string xml =
        "<ExtendInfo><Version>1</Version><Vertion>2</Vertion><TotalCodes>9</TotalCodes><Pages>"
        "<Page pageno=\"1\"><PageImg path=\"a.jpg\"/><Hotlinks>"
        "<Hotlink><OnCode>101</OnCode><Paths><Path><Point x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\" x3=\"5\" y3=\"6\"/>"
        "<Point x1=\"7\" y1=\"8\" x2=\"9\" y2=\"10\"/></Path><Path/></Paths></Hotlink>"
        "<Hotlink><OnCode>102</OnCode></Hotlink></Hotlinks></Page>"
        "<Page><Hotlinks><Hotlink><OnCode>201</OnCode></Hotlink></Hotlinks></Page>"
        "</Pages></ExtendInfo>";
    ZOZUExtendInfo info(xml.data(), xml.size());
    ASSERT_TRUE(info.parse());
    EXPECT_EQ(info.Version, "2"); // "Vertion" is applied last
    EXPECT_EQ(info.TotalCodes, "9");
    ASSERT_EQ(info.pages.size(), 2u);
    EXPECT_EQ(info.pages[0].pageno, "1");
    EXPECT_EQ(info.pages[0].pageImg, "a.jpg");
    ASSERT_EQ(info.pages[0].hotlinks.size(), 2u);
    const auto& first = info.pages[0].hotlinks[0];
    EXPECT_EQ(first.onCode, "101");
    ASSERT_EQ(first.paths.size(), 2u);
    ASSERT_EQ(first.paths[0].size(), 2u);
    EXPECT_EQ(first.paths[0][0].y3, "6");
    EXPECT_EQ(first.paths[0][1].y2, "10");
    // A missing attribute reads as empty text, and the empty Path checked next still takes its
    // place in the list, so positions stay as in the XML.
    EXPECT_EQ(first.paths[0][1].x3, "");
    EXPECT_TRUE(first.paths[1].empty());
    EXPECT_TRUE(info.pages[0].hotlinks[1].paths.empty());
    EXPECT_EQ(info.pages[1].pageImg, "");
    EXPECT_EQ(info.pages[1].pageno, "");
    EXPECT_EQ(info.pages[1].hotlinks.size(), 1u);

    struct Case {
        const char* xml;
        bool ok;
    };
    // A Pages element is required but may be empty, which is why even the accepted case leaves
    // pages empty, as checked for all four.
    const Case cases[] = {{"<ExtendInfo><Vertion>3</Vertion><Pages/></ExtendInfo>", true},
                          {"<ExtendInfo></ExtendInfo>", false},
                          {"<Other><Pages/></Other>", false},
                          {"<ExtendInfo><Pages>", false}};
    for (const Case& c : cases) {
        ZOZUExtendInfo reader(c.xml, std::strlen(c.xml));
        EXPECT_EQ(reader.parse(), c.ok) << c.xml;
        EXPECT_TRUE(reader.pages.empty());
    }
}
