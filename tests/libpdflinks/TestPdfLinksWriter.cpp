// The "HotAreaList" writer, read back with libxml2, and the text conversion.
#include "tests/libpdflinks/PdfLinksTestSupport.h"
#include "tests/libpdflinks/XmlTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace pdftest;

// The library must leave libxml2's global state alone: this stands in for libxml2's own.
static int g_cleanupCalls = 0;
// C linkage gives this the name that libxml2 uses, so a cleanup call from the library under test
// lands here and is only counted.
extern "C" void xmlCleanupParser(void)
{
    ++g_cleanupCalls;
}

namespace {

// Falls back to /tmp when TMPDIR is not set.
std::string TempPath(const std::string& name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

// Takes left, right, then anchor, as the binary record has them; the XML puts the anchor first.
// Values must fit 16 bits, since the casts would silently change larger ones.
ZavHotPoint Point(int type, int lx, int ly, int rx, int ry, int ax, int ay)
{
    ZavHotPoint p;
    p.pointType = static_cast<uint8_t>(type);
    p.leftDirPointX = static_cast<int16_t>(lx);
    p.leftDirPointY = static_cast<int16_t>(ly);
    p.rightDirPointX = static_cast<int16_t>(rx);
    p.rightDirPointY = static_cast<int16_t>(ry);
    p.anchorPointX = static_cast<int16_t>(ax);
    p.anchorPointY = static_cast<int16_t>(ay);
    return p;
}

// One whole open, write and close. Type 1 needs `data` to be a ZavHotArea and type 2 a ZavHotList;
// the pointer is untyped, so the compiler cannot catch a mismatch. The result is the size saved, 0
// for refused arguments or -1 for a failed save.
int Write(const std::string& path, const void* data, int type)
{
    ZavDataWriter* writer = OpenZAVDataWriter(path.c_str(), 0);
    const int result = WriteZAVData(writer, data, 0, type);
    CloseZAVDataWriter(writer);
    return result;
}

std::string Name(xmlNodePtr node)
{
    return reinterpret_cast<const char*>(node->name);
}

// Looks only at the nodes ahead of the root element, where the writer puts its comments.
std::vector<std::string> Comments(xmlDocPtr doc)
{
    std::vector<std::string> out;
    for (xmlNodePtr n = doc->children; n && n->type != XML_ELEMENT_NODE; n = n->next)
        if (n->type == XML_COMMENT_NODE)
            out.push_back(Text(n));
    return out;
}

// These texts are part of the file format being checked; kOrder names the order in which the
// numbers of a point are written.
const char* const kOrder =
    "Order: anchorPointX, anchorPointY, leftDirPointX, leftDirPointY, rightDirPointX, rightDirPointY";
const char* const kFill = "FillRule: WindingFill = 0, OddEvenFill = 1";

} // namespace

TEST(TestPdfLinksWriter, AreaElementsAndPoints)
{
    // The first point has type 9 so that a type leaking into the output would be seen: its text
    // below is just "10,20,1,2,3,4,".
    ZavHotPoint points[2] = {Point(9, 1, 2, 3, 4, 10, 20), Point(0, 1, 2, 3, 4, 100, -5)};
    ZavHotPath paths[2] = {{2, points}, {0, nullptr}};
    ZavHotArea area{7, 1, 0, 0, 0, 2, paths};
    const std::string path = TempPath("area.xml");
    const int saved = Write(path, &area, 1);
    // A successful save returns the file's length in bytes.
    EXPECT_EQ(saved, static_cast<int>(ReadFile(path).size()));
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(ReadFile(path).rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);

    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Comments(doc), (std::vector<std::string>{kOrder, kFill}));
    xmlNodePtr root = xmlDocGetRootElement(doc);
    EXPECT_EQ(Name(root), "HotArea");
    const std::vector<xmlNodePtr> children = Elements(root);
    std::vector<std::string> names;
    for (xmlNodePtr c : children)
        names.push_back(Name(c));
    EXPECT_EQ(names, (std::vector<std::string>{"Suffix", "PageNo", "FillRule", "LeaderFirst", "LeaderLast", "Paths"}));
    // The suffix is padded with zeros to five digits; the other numbers are not padded.
    EXPECT_EQ(Text(children[0]), "00007");
    EXPECT_EQ(Text(children[1]), "1");
    EXPECT_EQ(Text(children[2]), "0");
    EXPECT_EQ(Text(children[3]), "0");
    EXPECT_EQ(Text(children[4]), "0");
    const std::vector<xmlNodePtr> pathNodes = Elements(children[5]);
    ASSERT_EQ(pathNodes.size(), 2u);
    xmlNodePtr pointsNode = Elements(pathNodes[0]).at(0);
    EXPECT_EQ(Name(pointsNode), "Points");
    // xmlGetProp returns a copy that the caller must release with xmlFree, hence one xmlFree for
    // each call.
    xmlChar* size = xmlGetProp(pointsNode, reinterpret_cast<const xmlChar*>("size"));
    EXPECT_STREQ(reinterpret_cast<const char*>(size), "2");
    xmlFree(size);
    // Each point ends with a comma and a newline, the last one too.
    EXPECT_EQ(Text(pointsNode), "10,20,1,2,3,4,\n100,-5,1,2,3,4,\n");
    xmlNodePtr emptyPoints = Elements(pathNodes[1]).at(0);
    size = xmlGetProp(emptyPoints, reinterpret_cast<const xmlChar*>("size"));
    EXPECT_STREQ(reinterpret_cast<const char*>(size), "0");
    xmlFree(size);
    // A path without points still gets its Points element, with size 0 and no text.
    EXPECT_EQ(Text(emptyPoints), "");
    xmlFreeDoc(doc);
}

TEST(TestPdfLinksWriter, NumbersAreWrittenUnsigned)
{
    // Five digits are a minimum, so 123456 is not cut. The last row is past the signed range:
    // printed as signed, 2147483653 would come out as -2147483643 and 4000000000 as -294967296.
    const struct {
        uint32_t suffix;
        uint32_t leader;
        const char* suffixText;
        const char* leaderText;
    } cases[] = {
        {7, 0, "00007", "0"}, {123456, 1, "123456", "1"}, {2147483653u, 4000000000u, "2147483653", "4000000000"}};
    for (const auto& c : cases) {
        ZavHotArea area{c.suffix, 65535, 1, c.leader, c.leader, 0, nullptr};
        const std::string path = TempPath("numbers.xml");
        ASSERT_GT(Write(path, &area, 1), 0);
        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
        const std::vector<xmlNodePtr> children = Elements(xmlDocGetRootElement(doc));
        EXPECT_EQ(Text(children[0]), c.suffixText);
        // The largest 16-bit page number, which would read -1 if taken as signed.
        EXPECT_EQ(Text(children[1]), "65535");
        EXPECT_EQ(Text(children[3]), c.leaderText);
        EXPECT_EQ(Text(children[4]), c.leaderText);
        xmlFreeDoc(doc);
    }
}

TEST(TestPdfLinksWriter, ListsAndRepeatedWrites)
{
    const std::string path = TempPath("list.xml");
    const ZavHotList empty{0, 0, nullptr};
    // An empty list is still a valid document, with both comments and a root without children.
    ASSERT_GT(Write(path, &empty, 2), 0);
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
    EXPECT_EQ(Comments(doc).size(), 2u);
    EXPECT_EQ(Name(xmlDocGetRootElement(doc)), "HotAreaList");
    EXPECT_TRUE(Elements(xmlDocGetRootElement(doc)).empty());
    xmlFreeDoc(doc);

    ZavHotArea first{1, 1, 0, 0, 0, 0, nullptr};
    ZavHotArea second{2, 2, 0, 0, 0, 0, nullptr};
    // One writer keeps its document between writes. The second area replaces the first as root,
    // while the two comments are added again, giving four.
    ZavDataWriter* writer = OpenZAVDataWriter(path.c_str(), 0);
    EXPECT_GT(WriteZAVData(writer, &first, 0, 1), 0);
    EXPECT_GT(WriteZAVData(writer, &second, 0, 1), 0);
    CloseZAVDataWriter(writer);
    doc = xmlReadFile(path.c_str(), nullptr, 0);
    EXPECT_EQ(Comments(doc), (std::vector<std::string>{kOrder, kFill, kOrder, kFill}));
    EXPECT_EQ(Text(Elements(xmlDocGetRootElement(doc)).at(0)), "00002");
    // Nothing may follow the root, since a second element at the top level would not be
    // well-formed XML.
    EXPECT_EQ(xmlDocGetRootElement(doc)->next, nullptr);
    xmlFreeDoc(doc);
}

TEST(TestPdfLinksWriter, RefusedArguments)
{
    EXPECT_EQ(OpenZAVDataWriter(nullptr, 0), nullptr);
    EXPECT_EQ(OpenZAVDataWriter("", 0), nullptr);
    // Of the values tried in this file, 0 is the only one accepted as the second argument.
    EXPECT_EQ(OpenZAVDataWriter("x.xml", -1), nullptr);
    EXPECT_EQ(OpenZAVDataWriter("x.xml", 1), nullptr);
    const std::string path = TempPath("refused.xml");
    ZavDataWriter* writer = OpenZAVDataWriter(path.c_str(), 0);
    ZavHotArea area{};
    EXPECT_EQ(WriteZAVData(nullptr, &area, 0, 1), 0);
    EXPECT_EQ(WriteZAVData(writer, nullptr, 0, 1), 0);
    EXPECT_EQ(WriteZAVData(writer, &area, 0, 3), 0);
    // Refused writes return before touching the disk, so no empty file is left.
    EXPECT_FALSE(std::filesystem::exists(path));
    CloseZAVDataWriter(writer);
    CloseZAVDataWriter(nullptr);
    ZavHotArea one{};
    // The arguments are good but the folder does not exist, so the save itself fails: -1, not the
    // 0 of a refusal.
    EXPECT_EQ(Write(TempPath("no/such/folder/x.xml"), &one, 1), -1);
}

TEST(TestPdfLinksWriter, SaveKeepsModeAndTheOldFileOnFailure)
{
    namespace fs = std::filesystem;
    // A folder of its own, so that the count at the end can show any leftover temporary file.
    const std::string folder = TempPath("keep");
    fs::create_directories(folder);
    const std::string path = folder + "/areas.xml";
    ZavHotArea area{7, 1, 0, 0, 0, 0, nullptr};
    ASSERT_GT(Write(path, &area, 1), 0);
    // A mode that a newly made file would not normally get, so the second save has to carry it
    // over on purpose.
    chmod(path.c_str(), 0640);
    const std::string old = ReadFile(path);
    ASSERT_GT(Write(path, &area, 1), 0);
    struct stat st {
    };
    stat(path.c_str(), &st);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A list far larger than the file-size limit: the save fails part-way.
    std::vector<ZavHotArea> items(2000, area);
    const ZavHotList big{2000, 2000, items.data()};
    // The limit is set in a child because it would otherwise stay on this process and break later
    // writes.
    const pid_t child = fork();
    if (child == 0) {
        // Ignoring the signal turns the overrun into a failed write; by default SIGXFSZ would kill
        // the child.
        signal(SIGXFSZ, SIG_IGN);
        // 16,384 bytes for 2,000 areas is about eight bytes each, less than the tags of a single
        // area need.
        rlimit limit{16384, 16384};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit leaves without running the test program's own exit handlers or flushing its copied
        // output a second time.
        _exit(Write(path, &big, 2) == -1 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The old file must survive byte for byte, so the new content may not be written over it
    // directly.
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(fs::directory_iterator(folder)->path().string(), path);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(TestPdfLinksWriter, LibxmlSettingsStayUnchanged)
{
    // The setting can only be read by setting it: the call returns the previous value, which the
    // next line puts back.
    const int keepBlanks = xmlKeepBlanksDefault(1);
    xmlKeepBlanksDefault(keepBlanks);
    const int indent = xmlIndentTreeOutput;
    ZavHotArea area{7, 1, 0, 0, 0, 0, nullptr};
    g_cleanupCalls = 0;
    ASSERT_GT(Write(TempPath("settings.xml"), &area, 1), 0);
    // Sets the value it already expects, so the returned previous value shows whether the write
    // changed it.
    EXPECT_EQ(xmlKeepBlanksDefault(keepBlanks), keepBlanks);
    EXPECT_EQ(xmlIndentTreeOutput, indent);
    EXPECT_EQ(g_cleanupCalls, 0);
}

TEST(TestPdfLinksWriter, Convert)
{
    char out[16];
    std::memset(out, 'x', sizeof(out));
    // The target encoding comes first. Two characters of three UTF-8 bytes each become two of two
    // GBK bytes.
    EXPECT_EQ(convert("GBK", "UTF-8", "中文", 6, out, sizeof(out)), 1);
    // The buffer was full of 'x', so the zero in fifth place was written by the conversion. The
    // length is given because the text contains that zero.
    EXPECT_EQ(std::string(out, 5), std::string("\xD6\xD0\xCE\xC4\0", 5));

    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(convert("NO-SUCH-CODE", "UTF-8", "a", 1, out, sizeof(out)), 0);
    // An unknown encoding leaves the output buffer untouched.
    EXPECT_EQ(std::string(out, sizeof(out)), std::string(sizeof(out), 'x'));
    // Null input is accepted when its length is 0; a null output or a negative length is refused
    // below.
    EXPECT_EQ(convert("GBK", "UTF-8", nullptr, 0, out, sizeof(out)), 1);
    EXPECT_EQ(convert("GBK", "UTF-8", "a", 1, nullptr, 4), 0);
    EXPECT_EQ(convert("GBK", "UTF-8", "a", -1, out, sizeof(out)), 0);
    EXPECT_EQ(convert("GBK", "UTF-8", "a", 1, out, -1), 0);
    // Too little room: what fits stays, and the result says it did not all convert.
    EXPECT_EQ(convert("GBK", "UTF-8", "中文", 6, out, 2), 0);
    // Two bytes hold the first character whole and leave no room for a closing zero.
    EXPECT_EQ(std::string(out, 2), "\xD6\xD0");
}

TEST(TestPdfLinksWriter, ParsedExampleAsXml)
{
    // Takes one record from bytes through the parser to the XML, so a mismatch in field order
    // between parser and writer would show.
    const std::string bytes =
        QByteArray::fromHex("07000000 0100 00 01 0100 00 0100 0200 0300 0400 0A00 1400").toStdString();
    const int version = 2;
    ZavParser* parser = OpenParser();
    ZavHotList list{0, 0, nullptr};
    ASSERT_EQ(ParseHotlink(parser, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                           &list, &version),
              1);
    CloseParser(parser);
    const std::string path = TempPath("example.xml");
    ASSERT_GT(Write(path, &list.items[0], 1), 0);
    // The save is complete, so the list can go before the file is read back.
    ZavFreeHotList(&list);
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
    const std::vector<xmlNodePtr> fields = Elements(xmlDocGetRootElement(doc));
    ASSERT_EQ(fields.size(), 6u);
    const char* expected[] = {"00007", "1", "0", "0", "0"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Text(fields[static_cast<size_t>(i)]), expected[i]);
    // Goes from Paths to its first path and then to Points. The record held left, right, anchor;
    // the text starts with the anchor, 10,20.
    EXPECT_EQ(Text(Elements(Elements(fields[5]).at(0)).at(0)), "10,20,1,2,3,4,\n");
    xmlFreeDoc(doc);
}
