// The code index answers every question as the reader of the whole document does: over a table
// of tricky descriptions, the same descriptions cut into many pieces, mutated descriptions, and
// one large enough to be outlined on several threads.
#include "libzavx-universal/containers/ZOZUCodeIndex.h"
#include "libzavx-universal/containers/ZOZUCodeResource.h"
#include "libzavx-universal/containers/ZOZUResourceOutline.h"
#include "tests/libzavx-universal/MediaVaultTestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <random>
#include <set>
#include <sstream>

namespace {

// The index takes over the buffer it is given, hence a heap copy. The length comes from size(), so
// a 0 byte inside the text is carried along, and one more is put behind the end.
std::unique_ptr<char[]> copyOf(const std::string& text)
{
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = 0;
    return copy;
}

// The brackets keep the boundaries visible: a and b give [a][b], but ab gives [ab]; an empty list
// gives nothing, a single empty text gives [].
std::string joined(const std::vector<std::string>& texts)
{
    std::string all;
    for (const std::string& text : texts)
        all += "[" + text + "]";
    return all;
}

// Two links count as equal when these texts are equal, so a field left out here is not compared.
// The casts are tried one after another, not as alternatives, so a link that is of several of
// these types prints the part of each.
std::string describe(const std::shared_ptr<ZAVCodeResource::Link>& link)
{
    if (!link)
        return "none";
    std::ostringstream out;
    out << link->kind << " " << link->code;
    if (const auto* lead = dynamic_cast<const ZAVCodeResource::Link_Lead*>(link.get()))
        out << " lead " << lead->leaderCodeFrom << "-" << lead->leaderCodeTo;
    if (const auto* normal = dynamic_cast<const ZAVCodeResource::Link_Normal*>(link.get()))
        out << " refs " << joined(normal->resourceRefs);
    if (const auto* game = dynamic_cast<const ZAVCodeResource::Link_FindGame*>(link.get()))
        out << " game " << game->gameMode << " " << game->failureCount << joined(game->targets)
            << joined(game->foundMedias) << joined(game->notFoundMedias) << joined(game->reFoundMedias);
    if (const auto* gen = dynamic_cast<const ZAVCodeResource::Link_FindGame_GenFind*>(link.get()))
        out << " subjects " << joined(gen->subjectMedias);
    return out.str();
}

std::string describe(const ZAVCodeResource::Resource& r)
{
    return joined({r.UUID, r.Description, r.type, r.Format, r.Size, r.Path});
}

std::string describe(const std::vector<ZAVCodeResource::Resource>& resources)
{
    std::string all;
    for (const auto& r : resources)
        all += describe(r);
    return all;
}

std::string describeInfo(const ZAVCodeResource& r)
{
    std::ostringstream out;
    out << joined({r.Version, r.ContentVersion, r.VersionCode, r.PrefixCode, r.PublicationName, r.PublicationID,
                   r.Publisher, r.Editer, r.Language, r.ContentVersionName, r.ContentVersionDescription, r.Author,
                   r.ContentLanguage, r.CreateTime, r.UpdateTime, r.UUID, r.ServiceCode})
        << r.SuffixCodeLength;
    for (const int64_t bound : r.codeRanges)
        out << " " << bound;
    return out.str();
}

// Every text between the tags of a name, and a few that no element holds.
std::set<std::string> textsOf(const std::string& text, const std::string& name)
{
    // Fixed questions come first, so that a description without the element is still asked
    // something. 5 and 05 are the same number but different texts.
    std::set<std::string> texts = {"", "0", "1", "5", "05", "missing", "r9"};
    const std::string open = "<" + name;
    // The name matches as a prefix, so ZAVCode also finds ZAVCodeRange. What is picked up that way
    // is only a further question that both readers must answer alike. Entities stay undecoded: a
    // code with an escaped digit is collected as written.
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const size_t begin = text.find('>', at);
        // Without a closing bracket or a following tag, as in a cut text, end is npos and nothing
        // is collected.
        const size_t end = begin == std::string::npos ? begin : text.find('<', begin);
        if (end != std::string::npos)
            texts.insert(text.substr(begin + 1, end - begin - 1));
    }
    return texts;
}

// How the index outlines its text. A minPiece of 1 lets even the short table texts be cut for
// several threads; the default elsewhere is one thread with kOutlineMinPiece.
struct Outline {
    unsigned threads;
    size_t minPiece;
};

// Asks the index (outlined as given) and the reader of the whole document the same questions.
// Returns whether the index answered without reading the whole document.
bool expectSameAnswers(const std::string& text, const std::string& label, Outline how = {1, kOutlineMinPiece})
{
    const std::string where = label + " (threads " + std::to_string(how.threads) + ")";
    ZAVCodeResource whole(text.data(), text.size());
    const bool wholeParsed = whole.parse();
    ZOZUCodeIndex index(copyOf(text), text.size(), how.threads, how.minPiece);
    EXPECT_EQ(index.parse(), wholeParsed) << where;
    if (!wholeParsed)
        return false;
    EXPECT_EQ(describeInfo(index.info()), describeInfo(whole)) << where;
    // The raw texts are joined by the codes as parsed, because the two differ where entities,
    // CDATA or line ends are involved: a code written as an escaped 1 and a plain 9 is 19 for the
    // reader.
    std::set<std::string> codes = textsOf(text, "ZAVCode");
    for (const auto& link : whole.links)
        codes.insert(link->code);
    // Asked in the loop, the empty code would make the index read everything and spoil the
    // wholeRead() check, so it is put off until after that check.
    codes.erase("");
    std::set<std::string> uuids = textsOf(text, "UUID");
    for (const auto& r : whole.resources)
        uuids.insert(r.UUID);
    for (const std::string& ref : textsOf(text, "ResourceRef"))
        uuids.insert(ref);
    for (int round = 0; round < 2; ++round) { // the second round answers from the key index
        for (const std::string& code : codes) {
            EXPECT_EQ(describe(index.findLink(code)), describe(whole.findLink(code))) << where << " code " << code;
            EXPECT_EQ(describe(index.resourcesOf(code)), describe(whole.resourcesOf(code)))
                << where << " code " << code;
        }
        for (const std::string& uuid : uuids) {
            // Both start empty and are compared even when nothing is found, so a failed lookup may
            // not leave a partly filled result in just one of them.
            ZAVCodeResource::Resource fast, slow;
            EXPECT_EQ(index.findResource(uuid, fast), whole.findResource(uuid, slow)) << where << " uuid " << uuid;
            EXPECT_EQ(describe(fast), describe(slow)) << where << " uuid " << uuid;
        }
    }
    // Has to be taken before the questions below, as it would afterwards say nothing about how the
    // lookups by code and UUID were answered.
    const bool fast = !index.wholeRead();
    EXPECT_EQ(fast, index.outlined()) << where;
    // The first link in code order and the whole list need the whole document.
    EXPECT_EQ(describe(index.resourcesOf("")), describe(whole.resourcesOf(""))) << where;
    std::vector<std::string> fastLinks, slowLinks;
    for (const auto& link : index.links())
        fastLinks.push_back(describe(link));
    for (const auto& link : whole.links)
        slowLinks.push_back(describe(link));
    EXPECT_EQ(fastLinks, slowLinks) << where;
    return fast;
}

const std::string kInfo =
    "<ZAVCodeResourcesInfo><Version>2.0</Version><ContentVersion>3</ContentVersion>"
    "<PrefixCode>1234567890</PrefixCode><UUID>u-1</UUID><Author> A &amp; B </Author><ISLICodeInfo>"
    "<ServiceCode>0</ServiceCode><SuffixCodeLength>5</SuffixCodeLength><ZAVCodeRanges><ZAVCodeRange>"
    "<ZAVCodeStartCode>1</ZAVCodeStartCode><ZAVCodeEndCode>99</ZAVCodeEndCode></ZAVCodeRange>"
    "</ZAVCodeRanges></ISLICodeInfo></ZAVCodeResourcesInfo>";

std::string normal(const std::string& code, const std::string& refs, const std::string& head = "Type=\"Normal\"")
{
    return "<Link " + head + "><ZAVCode>" + code + "</ZAVCode><ResourceRefs>" + refs + "</ResourceRefs></Link>";
}

std::string refTo(const std::string& uuid)
{
    return "<ResourceRef>" + uuid + "</ResourceRef>";
}

std::string resource(const std::string& uuid, const std::string& path)
{
    return "<Resource><UUID>" + uuid + "</UUID><type>audio</type><Path>" + path + "</Path></Resource>";
}

// The extra text goes in right after GameMode. The references point to a and b, which kResources
// holds. SubjectMedias is written for every mode, though an OrderFind link, for one, has no list
// for it.
std::string game(const std::string& code, const std::string& mode, const std::string& extra = "")
{
    return "<Link Type=\"FindGame\"><ZAVCode>" + code + "</ZAVCode><GameMode>" + mode + "</GameMode>" + extra
           + "<ResourceRefs>" + refTo("a") + "</ResourceRefs><Targets><Target>123456789000001</Target></Targets>"
           + "<FoundMedias>" + refTo("b") + "</FoundMedias><SubjectMedias>" + refTo("a") + "</SubjectMedias></Link>";
}

std::string lead(const std::string& code)
{
    return "<Link Type=\"Lead\"><ZAVCode>" + code
           + "</ZAVCode><LeaderCodeFrom>123456789000101</LeaderCodeFrom><LeaderCodeTo>123456789000109</LeaderCodeTo>"
             "</Link>";
}

// Cases that put something ahead of the root pass an empty head, since an XML declaration has to
// come first in the text.
std::string document(const std::string& links, const std::string& resources, const std::string& info = kInfo,
                     const std::string& head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
{
    return head + "<ZAVCodeResources>" + info + "<Links>" + links + "</Links><Resources>" + resources
           + "</Resources></ZAVCodeResources>\n";
}

// The UUID a occurs twice with different paths, so the readers have to agree on which one a lookup
// finds. The last entry has a bare ampersand, which tinyxml2 keeps as it is; a reference written
// with the escaped form decodes to the same text.
const std::string kResources = resource("a", "a.mp3") + resource("b", "b.mp3") + resource("a", "second-a.mp3")
                               + resource("c", "c.mp3") + resource("a&b", "amp.mp3");

// The outlined flag states what the run on one thread must report. It is false both for texts that
// have to be read whole and for those that are refused altogether.
struct Case {
    const char* name;
    std::string text;
    bool outlined; // answered without reading the whole document
};

std::vector<Case> cases()
{
    // The codes come in the order 2, 1, 100, 3, 4, so a list sorted by code differs from the order
    // in the text. The reference nope has no resource.
    const std::string plain = normal("2", refTo("b") + refTo("a")) + normal("1", refTo("a") + refTo("nope"))
                              + lead("100") + game("3", "RandomGenFind", "<FailureCount>4</FailureCount>")
                              + game("4", "OrderFind");
    // Several entries hold tag text where there is no tag: an attribute value with a Link tag in
    // it, a comment around a whole link, CDATA with an end tag inside. A scan for the bare tag
    // text would count these. In the duplicate case code 5 comes twice as a valid link, then
    // without a type, as Odd and as a Hide game, none of which may replace the second one. The
    // text with a 0 byte gives its length, 10, since a plain literal would end at that byte.
    return {
        {"plain", document(plain, kResources), true},
        {"duplicate codes: the later valid link replaces",
         document(normal("5", refTo("a")) + normal("5", refTo("b")) + normal("05", refTo("c"))
                      + "<Link><ZAVCode>5</ZAVCode></Link>" + normal("5", refTo("c"), "Type=\"Odd\"")
                      + game("5", "Hide") + normal("6", refTo("a")) + lead("6") + game("7", "RandomFind")
                      + normal("7", refTo("c")) + normal("x8", refTo("a")) + normal("", refTo("a")),
                  kResources),
         true},
        {"attributes in other orders, quotes and blanks",
         document(
             "<Link CodeMode=\"Lead\" Type='Normal'><ZAVCode>9</ZAVCode><ResourceRefs>" + refTo("a")
                 + "</ResourceRefs></Link><Link id=\"1\"\n\tType = \"Normal\" ><ZAVCode>10</ZAVCode ><ResourceRefs>"
                 + refTo("b") + "</ResourceRefs ></Link\n>" + normal("11", refTo("c"), "CodeMode='Normal'")
                 + normal("12", refTo("a"), "x='<Link Type=\"Normal\">' Type=\"Normal\""),
             kResources),
         true},
        {"comments",
         "<!-- before -->"
             + document(normal("13", refTo("a")) + "<!-- " + normal("13", refTo("b")) + " -->"
                            + "<Link Type=\"Normal\"><ZAVCode><!--x-->14</ZAVCode></Link>"
                            + "<Link Type=\"Normal\"><ZAVCode>15<!--x--></ZAVCode></Link>"
                            + normal("16", refTo("a") + "<!--" + refTo("b") + "-->" + refTo("c")),
                        resource("a", "<!-- a -->a.mp3") + "<Resource><UUID><!--x-->b</UUID><Path>b</Path></Resource>"
                            + resource("c", "c.mp3"),
                        kInfo, "")
             + "<!-- after -->\n",
         true},
        {"CDATA",
         document("<Link Type=\"Normal\"><ZAVCode><![CDATA[17]]></ZAVCode><ResourceRefs>" + refTo("a")
                      + "</ResourceRefs></Link>" + normal("18", refTo("<![CDATA[</Link>]]>") + refTo("b")),
                  kResources + "<Resource><UUID><![CDATA[d]]></UUID><Path>d</Path></Resource>"),
         true},
        {"entities, line ends and blanks in codes",
         document(normal("&#49;9", refTo("a")) + normal("20&#13;", refTo("a")) + normal("21\r\n", refTo("b"))
                      + normal("22\n", refTo("b")) + normal(" 23", refTo("c")) + normal(" ", refTo("c"))
                      + "<Link Type=\"Normal\"><ZAVCode/></Link>" + normal("24", refTo("a&amp;b"))
                      + normal("2&#x35;", refTo("a")),
                  kResources),
         true},
        {"elements in other places",
         "<Other><Links>" + normal("30", refTo("a")) + "</Links></Other>"
             + document(normal("31", refTo("a"))
                            + "<Link Type=\"Normal\"><X><ZAVCode>32</ZAVCode></X><ZAVCode>33</ZAVCode>"
                              "<ZAVCode>34</ZAVCode><ResourceRefs>"
                            + refTo("b") + "</ResourceRefs><Links>" + normal("35", refTo("a")) + "</Links></Link>",
                        "<Resource><X><UUID>a</UUID></X><UUID>c</UUID><Path>x</Path></Resource>",
                        kInfo + "<ZAVCodeResourcesInfo><Version>9</Version></ZAVCodeResourcesInfo>" + normal("36", ""),
                        "")
             + "<ZAVCodeResources><Links>" + normal("37", refTo("a")) + "</Links></ZAVCodeResources>",
         true},
        {"a second Links and Resources, a second root",
         "<ZAVCodeResources>" + kInfo + "<Links>" + normal("40", refTo("a")) + "</Links><Resources>"
             + resource("a", "first.mp3") + "</Resources><Links>" + normal("40", refTo("b")) + normal("41", refTo("a"))
             + "</Links><Resources>" + resource("a", "second.mp3") + resource("b", "b.mp3")
             + "</Resources></ZAVCodeResources><ZAVCodeResources/>",
         true},
        {"no Links element",
         "<ZAVCodeResources>" + kInfo + "<Resources>" + kResources + "</Resources></ZAVCodeResources>", true},
        {"self-closed elements", "<ZAVCodeResources>" + kInfo + "<Links/><Resources/></ZAVCodeResources>", true},
        {"self-closed link", document("<Link Type=\"Normal\"/>" + normal("41", refTo("a")), kResources), true},
        {"byte order mark", "\xEF\xBB\xBF" + document(normal("42", refTo("a")), kResources, kInfo, ""), true},
        {"version not 2.0",
         document(normal("43", refTo("a")), kResources,
                  "<ZAVCodeResourcesInfo><Version>2.1</Version>"
                  "</ZAVCodeResourcesInfo>"),
         false},
        {"no content information", document(normal("44", refTo("a")), kResources, ""), false},
        {"other root", "<Other>" + kInfo + "</Other>", false},
        // Read whole: what the outline does not follow.
        {"DOCTYPE", "<!DOCTYPE x>" + document(normal("45", refTo("a")), kResources, kInfo, ""), false},
        {"blank after <", document("< Link Type=\"Normal\"><ZAVCode>46</ZAVCode></Link>", kResources), false},
        {"vertical tab in a tag", document("<Link\vType=\"Normal\"><ZAVCode>47</ZAVCode></Link>", kResources), false},
        {"end tag with an attribute", document(normal("48", refTo("a")) + "<X></X a=\"1\">", kResources), false},
        // Not well-formed.
        {"mismatched end tag", document(normal("50", refTo("a")) + "<X></Y>", kResources), false},
        {"the same attribute twice", document(normal("51", refTo("a"), "Type=\"Normal\" Type=\"Lead\""), kResources),
         false},
        {"text after the root", document(normal("52", refTo("a")), kResources) + "x", false},
        {"end tag after the root", document(normal("53", refTo("a")), kResources) + "</Other>", false},
        {"declaration inside", document(normal("54", refTo("a")) + "<?pi?>", kResources), false},
        {"unclosed comment", document(normal("55", refTo("a")) + "<!-- x", kResources), false},
        {"0 byte in a comment", document(normal("56", refTo("a")) + std::string("<!-- \0 -->", 10), kResources), false},
    };
}

TEST(ZozuCodeIndex, AnswersAsTheWholeDocument)
{
    mvtest::LogCapture quiet; // skipped links are logged, by both readers
    for (const Case& c : cases()) {
        ZAVCodeResource whole(c.text.data(), c.text.size());
        const bool parsed = whole.parse();
        // The parse result is joined in because a refused text makes expectSameAnswers return
        // false. Only this run on one thread pins down whether the outline sufficed; for the cut
        // runs after it the return value is dropped and the comparisons inside do the work.
        EXPECT_EQ(expectSameAnswers(c.text, c.name), c.outlined && parsed) << c.name;
        // The same text cut into pieces of a few bytes at every count of threads.
        for (const unsigned threads : {2u, 3u, 8u})
            expectSameAnswers(c.text, c.name, {threads, 1});
    }
}

TEST(ZozuCodeIndex, TruncatedDescriptionsAnswerAsTheWholeDocument)
{
    mvtest::LogCapture quiet;
    const std::string text = cases().front().text;
    // Cuts at 1, 6, 11 and so on. A text cut before its root element is closed does not parse, so
    // the test there is that the index refuses it too.
    for (size_t cut = 1; cut < text.size(); cut += 5) {
        const std::string part = text.substr(0, cut);
        expectSameAnswers(part, "cut at " + std::to_string(cut));
        expectSameAnswers(part, "cut at " + std::to_string(cut), {4, 1});
    }
}

// Whatever the outline accepts, tinyxml2 parses; and the answers stay those of the whole document.
TEST(ZozuCodeIndex, MutatedDescriptionsAnswerAsTheWholeDocument)
{
    mvtest::LogCapture quiet;
    // The fixed seed and the plain modulo give the same mutants on each run, so a failing label
    // can be found again.
    std::mt19937 random(46);
    const std::string alphabet = "<>/=\"'!-?[]&#;\r\n\t \v\0LinkZAVCodeUUID0123";
    int accepted = 0;
    int made = 0;
    for (const Case& c : cases()) {
        // Starting from texts that the outline accepts gives a few small edits a fair chance of
        // leaving them acceptable.
        if (!c.outlined)
            continue;
        for (int n = 0; n < 100; ++n, ++made) {
            std::string text = c.text;
            const int edits = 1 + int(random() % 3);
            // An erase can empty a short text, and the modulo by its size would then divide by
            // zero.
            for (int e = 0; e < edits && !text.empty(); ++e) {
                const size_t at = random() % text.size();
                switch (random() % 3) {
                case 0:
                    text.erase(at, 1 + random() % 4);
                    break;
                case 1:
                    text.insert(at, 1, alphabet[random() % alphabet.size()]);
                    break;
                default: {
                    const size_t from = random() % text.size();
                    // Repeats 1 to 24 bytes from elsewhere in the text, which can double a tag, a
                    // quote or part of a comment. The piece is a copy, so it does not change while
                    // the string it came from is being edited.
                    text.insert(at, text.substr(from, 1 + random() % 24));
                    break;
                }
                }
            }
            const std::string label = std::string(c.name) + " mutant " + std::to_string(n);
            ZOZUResourceOutline outline;
            if (outlineCodeResources(copyOf(text).get(), text.size(), 1, outline)) {
                ++accepted;
                // Entities are processed and blanks kept. The check goes one way: an accepted
                // outline means well-formed XML, while a refusal says nothing, as the outline also
                // turns down well-formed texts such as one with a DOCTYPE.
                tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
                EXPECT_EQ(xml.Parse(text.data(), text.size()), tinyxml2::XML_SUCCESS) << label;
            }
            expectSameAnswers(text, label);
            expectSameAnswers(text, label, {5, 1});
        }
    }
    // Twelve cases with 100 mutants each make 1200, so more than 60 have to be accepted.
    EXPECT_GT(accepted, made / 20); // the mutants exercise the outline, not only the whole reading
}

TEST(ZozuCodeIndex, LargeDescriptionIsOutlinedOnThreads)
{
    // Links of every shape, with comments, CDATA and quoted values holding "<" so that the cuts
    // between pieces fall everywhere.
    mvtest::LogCapture quiet;
    std::string links;
    // Codes run modulo 9000, so each comes three or four times: code 1 at 1, 9001, 18001 and
    // 27001. As 9000 is a multiple of 6, a repeated code has the same shape each time.
    for (int i = 1; i <= 30000; ++i) {
        const std::string code = std::to_string(i % 9000);
        switch (i % 6) {
        case 0:
            links += normal(code, refTo("a") + refTo("r" + std::to_string(i % 50)));
            break;
        case 1:
            links += normal(code, refTo("b"), "note='<Link>' Type=\"Normal\"");
            break;
        // The comment holds a complete Normal link with the same code as the Lead link behind it;
        // a cut inside the comment must not turn it into a link.
        case 2:
            links += "<!-- <Link Type=\"Normal\"><ZAVCode>" + code + "</ZAVCode></Link> -->" + lead(code);
            break;
        // Here i % 12 is 3 or 9, so the games alternate between a RandomFind that is kept and a
        // Hide that the readers skip.
        case 3:
            links += game(code, i % 12 == 3 ? "RandomFind" : "Hide");
            break;
        case 4:
            links += normal(code, refTo("<![CDATA[c]]>"));
            break;
        default:
            links += "<Link Type=\"Normal\">\n  <ZAVCode>" + code + "</ZAVCode>\n</Link>\n";
            break;
        }
    }
    std::string resources = kResources;
    // The names r0 to r49 cover each i % 50 that the links refer to, so these references resolve.
    for (int i = 0; i < 50; ++i)
        resources += resource("r" + std::to_string(i), "r.mp3");
    const std::string text = document(links, resources);
    ASSERT_GT(text.size(), 4 * kOutlineMinPiece);
    ZOZUResourceOutline single, pieces;
    // Each outline is made from its own copy, which is gone after the call, so the begin and end
    // values can be compared only as positions in the text, not as addresses.
    ASSERT_TRUE(outlineCodeResources(copyOf(text).get(), text.size(), 1, single));
    ASSERT_TRUE(outlineCodeResources(copyOf(text).get(), text.size(), 4, pieces));
    // Fatal, unlike the checks in the loop, because the loop indexes both lists by the length of
    // one.
    ASSERT_EQ(pieces.links.size(), single.links.size());
    for (size_t i = 0; i < single.links.size(); ++i) {
        EXPECT_EQ(pieces.links[i].span.begin, single.links[i].span.begin);
        EXPECT_EQ(pieces.links[i].span.end, single.links[i].span.end);
        EXPECT_EQ(pieces.links[i].key.begin, single.links[i].key.begin);
        EXPECT_EQ(pieces.links[i].plainKey, single.links[i].plainKey);
    }
    // The return value matters here: the lookups for all these codes and resources must have been
    // answered from the outline made on four threads, without falling back to the whole document.
    EXPECT_TRUE(expectSameAnswers(text, "large", {4, kOutlineMinPiece}));
}

} // namespace
