// Served items: the MIME table, the built-in clip and the item list a code's pieces become.
#include "libzavx-universal/server/ZAVBuiltInClip.h"
#include "libzavx-universal/server/ZAVItemFile.h"
#include "libzavx-universal/server/ZAVMimeTypes.h"
#include "libzavx-universal/server/ZAVServeItemList.h"
#include "tests/libzavx-universal/MediaVaultTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <set>

namespace {

// One lookup: the type passed in, then the extension and MIME type expected back.
struct MimeCase {
    const char* type;
    const char* extension;
    const char* mimeType;
};

// Lookup ignores case and wants the bare extension: "MP3" gives mp3, while ".mp3", the empty text
// and unknown words fall back to bin. "html5" gets the same fallback here, because a package takes
// its types from its members when the item list unfolds it.
const MimeCase kMimeCases[] = {
    {"123", "123", "application/vnd.lotus-1-2-3"},
    {"mp3", "mp3", "audio/mpeg"},
    {"MP3", "mp3", "audio/mpeg"},
    {"ogg", "ogg", "audio/ogg"},
    {"oga", "oga", "audio/ogg"},
    {"m4a", "m4a", "audio/mp4"},
    {"aac", "aac", "audio/x-aac"},
    {"wav", "wav", "audio/x-wav"},
    {"wma", "wma", "audio/x-ms-wma"},
    {"midi", "midi", "audio/midi"},
    {"mp4", "mp4", "video/mp4"},
    {"mpg", "mpg", "video/mpeg"},
    {"3gp", "3gp", "video/3gpp"},
    {"avi", "avi", "video/x-msvideo"},
    {"flv", "flv", "video/x-flv"},
    {"mkv", "mkv", "video/x-matroska"},
    {"mov", "mov", "video/quicktime"},
    {"webm", "webm", "video/webm"},
    {"wmv", "wmv", "video/x-ms-wmv"},
    {"swf", "swf", "application/x-shockwave-flash"},
    {"htm", "htm", "text/html"},
    {"Html", "html", "text/html"},
    {"xhtml", "xhtml", "application/xhtml+xml"},
    {"css", "css", "text/css"},
    {"js", "js", "application/javascript"},
    {"json", "json", "application/json"},
    {"xml", "xml", "application/xml"},
    {"txt", "txt", "text/plain"},
    {"pdf", "pdf", "application/pdf"},
    {"epub", "epub", "application/epub+zip"},
    {"doc", "doc", "application/msword"},
    {"docx", "docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"ppt", "ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"xls", "xls", "application/vnd.ms-excel"},
    {"xlsx", "xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"jpeg", "jpeg", "image/jpeg"},
    {"JPG", "jpg", "image/jpeg"},
    {"png", "png", "image/png"},
    {"gif", "gif", "image/gif"},
    {"bmp", "bmp", "image/bmp"},
    {"ico", "ico", "image/x-icon"},
    {"svg", "svg", "image/svg+xml"},
    {"zip", "zip", "application/zip"},
    {"bin", "bin", "application/octet-stream"},
    {"zmm", "zmm", "application/vnd.handheld-entertainment+xml"},
    {"sub", "sub", "image/vnd.dvb.subtitle"},
    {"wmz", "wmz", "application/x-ms-wmz"},
    {"woff", "woff", "application/font-woff"},
    {"n-gage", "n-gage", "application/vnd.nokia.n-gage.symbian.install"},
    {"html5", "bin", "application/octet-stream"},
    {"unknownext", "bin", "application/octet-stream"},
    {"", "bin", "application/octet-stream"},
    {".mp3", "bin", "application/octet-stream"},
};

TEST(ZAVMimeTypes, LooksUpExtensionsOfTheTable)
{
    // The cases below only sample the table, so the exact size is what catches a lost or doubled
    // row. Adding a type means changing this number.
    EXPECT_EQ(mimeTableSize(), 984u);
    for (const MimeCase& c : kMimeCases) {
        const MimeMatch match = lookupMimeType(c.type);
        EXPECT_EQ(match.extension, c.extension) << c.type;
        EXPECT_EQ(match.mimeType, c.mimeType) << c.type;
    }
}

// Reads four bytes as one big-endian number, so FF FB 90 00 becomes 0xFFFB9000. The caller has to
// make sure that at + 3 is still inside the clip.
uint32_t headerAt(const uint8_t* clip, size_t at)
{
    // Widening before the shift matters: a byte would be promoted to signed int, and 0xFF << 24
    // does not fit there.
    return uint32_t(clip[at]) << 24 | uint32_t(clip[at + 1]) << 16 | uint32_t(clip[at + 2]) << 8 | clip[at + 3];
}

// The clip is a run of valid MPEG-1 Layer III frames that fills it exactly: each header
// announces 128 kbit/s, 44.1 kHz, stereo, and its length (417 or 418 bytes) leads to the next.
TEST(ZAVBuiltInClip, IsSilentLayerThreeFramesFillingTheClip)
{
    const uint8_t* clip = builtInClipData();
    size_t at = 0;
    int frames = 0;
    while (at < kBuiltInClipLength) {
        // Checked before the header is read, since a wrong frame length could leave fewer than
        // four bytes.
        ASSERT_LE(at + 4, kBuiltInClipLength);
        const uint32_t header = headerAt(clip, at);
        // The mask leaves out the lowest bit of the second byte, which tells whether a checksum
        // follows, so FF FA and FF FB both pass.
        ASSERT_EQ(header & 0xFFFE0000u, 0xFFFA0000u) << "frame " << frames; // sync, MPEG-1, Layer III
        EXPECT_EQ((header >> 12) & 0xF, 9u);                                // 128 kbit/s
        EXPECT_EQ((header >> 10) & 0x3, 0u);                                // 44.1 kHz
        EXPECT_EQ((header >> 6) & 0x3, 0u);                                 // stereo
        // A frame holds 144 * 128000 / 44100 = 417.96 bytes. It is therefore 417 long, or 418 when
        // the padding bit (bit 9) is set.
        const size_t size = 417 + ((header >> 9) & 1);
        // The second bound keeps the reads inside the clip if the last frame claims too much. That
        // overshoot is then reported by the comparison after the loop.
        for (size_t i = at + 4; i < at + size && i < kBuiltInClipLength; ++i)
            ASSERT_EQ(clip[i], 0) << "frame " << frames; // zero side information and data
        at += size;
        ++frames;
    }
    EXPECT_EQ(at, kBuiltInClipLength);
    // The figures fit together: 203 * 417 = 84651, and the 194 bytes up to 84845 are the frames
    // that carry padding.
    EXPECT_EQ(frames, 203);
    EXPECT_EQ(kBuiltInClipLength, 84845u);
}

// Gives each test a container file of its own to cut pieces from. The process id in the name keeps
// test processes that run side by side from overwriting each other's file.
class ZAVServeItemListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_container = mvtest::TempDir() + "/serve-items-" + std::to_string(getpid()) + ".bin";
        // 4096 bytes cover the pieces the tests cut from this filler, the furthest ending at 500.
        // Tests that need real content overwrite the file before listing it.
        mvtest::WriteBytes(m_container, std::string(4096, 'x'));
    }
    void TearDown() override { std::remove(m_container.c_str()); }

    PieceInfo piece(const std::string& type, uint64_t offset = 0, uint64_t length = 100) const
    {
        return mvtest::ContainerPiece(m_container, type, offset, length);
    }

    std::string m_container;
};

TEST_F(ZAVServeItemListTest, PreparesNameTypeAndKeepsPieceBytes)
{
    ZAVServeItemList list;
    list.setServeItems({piece("MP3", 10, 20), piece("nosuchtype", 40, 50)});
    const auto items = list.items();
    ASSERT_EQ(items.size(), 2u);
    // 32 random characters, a dot and a three-letter extension make 36. The extension is the
    // table's lower-case one, not the "MP3" passed in.
    EXPECT_EQ(items[0]->servedName.size(), 36u);
    EXPECT_EQ(items[0]->servedName.substr(32), ".mp3");
    EXPECT_EQ(items[0]->mimeType, "audio/mpeg");
    EXPECT_EQ(items[0]->offset, 10u);
    EXPECT_EQ(items[0]->length, 20u);
    EXPECT_TRUE(items[0]->file);
    EXPECT_EQ(items[0]->file, items[1]->file) << "one open file per container";
    EXPECT_EQ(items[1]->servedName.substr(32), ".bin");
    EXPECT_EQ(items[1]->mimeType, "application/octet-stream");
    // The cast is needed because isalnum is undefined for negative char values.
    for (char c : items[0]->servedName.substr(0, 32))
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
    // The lookup takes a request target as it stands: one leading slash, then the exact name.
    // Without the slash, or with a query behind it, nothing is found.
    EXPECT_EQ(list.find("/" + items[1]->servedName), items[1]);
    EXPECT_FALSE(list.find(items[1]->servedName));
    EXPECT_FALSE(list.find("/" + items[1]->servedName + "?x=1"));
}

TEST_F(ZAVServeItemListTest, BuiltInPieceBecomesTheClip)
{
    ZAVServeItemList list;
    PieceInfo builtIn;
    // The flag is all that is set; type, size and name then come from the clip, and the container
    // path stays empty.
    builtIn.builtIn = true;
    list.setServeItems({builtIn});
    const auto streams = list.streamInfos("http://localhost:1/");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].mediaType, "mp3");
    EXPECT_EQ(streams[0].size, 84845u);
    EXPECT_EQ(streams[0].url.substr(streams[0].url.size() - 4), ".mp3");
    EXPECT_EQ(list.items()[0]->containerPath, "");
}

// The same single media again keeps its bytes but gets a new object and name; the old name
// no longer answers while the old object stays whole for whoever still holds it.
TEST_F(ZAVServeItemListTest, SameSingleMediaGetsANewName)
{
    ZAVServeItemList list;
    list.setServeItems({piece("mp3")});
    // Holding the first item across the next call keeps its memory in use, so the new item cannot
    // land on the same address and the comparison of the two pointers means something.
    const auto first = list.items().at(0);
    list.setServeItems({piece("mp3")});
    const auto items = list.items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NE(items[0], first);
    EXPECT_NE(items[0]->servedName, first->servedName);
    // Both items point to one open file, so repeating a code does not give the new item a second
    // one.
    EXPECT_EQ(items[0]->file, first->file);
    EXPECT_FALSE(list.find("/" + first->servedName));
    EXPECT_EQ(first->servedName.substr(32), ".mp3");
}

TEST_F(ZAVServeItemListTest, PageImageIsReportedApart)
{
    ZAVServeItemList list;
    StreamEntry image;
    EXPECT_FALSE(list.hotAreaImageInfo("p/", image));
    list.setServeItems({piece("mp3")});
    // The image has to be added after setServeItems, which drops the one before it. It stays out
    // of streamInfos, so the count is still one, and is asked for separately.
    list.addServeItem(piece("png", 200, 300));
    EXPECT_EQ(list.streamInfos("p/").size(), 1u);
    ASSERT_TRUE(list.hotAreaImageInfo("p/", image));
    EXPECT_EQ(image.mediaType, "png");
    EXPECT_EQ(image.size, 300u);
    // The prefix is put in front of the served name unchanged.
    EXPECT_EQ(image.url.substr(0, 2), "p/");
    list.setServeItems({piece("mp3"), piece("ogg")});
    EXPECT_FALSE(list.hotAreaImageInfo("p/", image)) << "a new code drops the page image";
}

TEST_F(ZAVServeItemListTest, ContainerThatCannotBeOpenedListsAnItemWithoutFile)
{
    ZAVServeItemList list;
    PieceInfo missing = piece("mp3");
    missing.containerPath = m_container + ".missing";
    list.setServeItems({missing});
    // The item stays in the list without a file, which lets the server answer its URL with 404.
    ASSERT_EQ(list.items().size(), 1u);
    EXPECT_FALSE(list.items()[0]->file);
}

// A stored ZIP member: local header, name, data.
std::string storedMember(const std::string& name, const std::string& data)
{
    // The braces build a string of exactly two characters, so zero bytes are kept; building it
    // from a C string would stop at the first one.
    auto le16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto le32 = [&](uint32_t v) { return le16(uint16_t(v & 0xFFFF)) + le16(uint16_t(v >> 16)); };
    // The fields add up to the 30 bytes of a ZIP local header. Method 0 means stored, hence the
    // two equal sizes, and the checksum is left at zero.
    return le32(0x04034B50) + le16(10) + le16(0) + le16(0) + le16(0) + le16(0) + le32(0) + le32(uint32_t(data.size()))
           + le32(uint32_t(data.size())) + le16(uint16_t(name.size())) + le16(0) + name + data;
}

TEST_F(ZAVServeItemListTest, WebPagePackageServesEachMemberByItsPath)
{
    // Filler in front of the package shifts it to offset 1000, so a member offset counted from the
    // package instead of the container would show up.
    const std::string prefix(1000, 'p');
    const std::string page = "<html><img src=\"img/a.png\"></html>";
    const std::string image = "PNGDATA";
    // The signature PK 01 02 opens the central directory, where the run of local headers ends. The
    // explicit length of 40 keeps the zero bytes in the string.
    const std::string zip = storedMember("index.html", page) + storedMember("img/a.png", image)
                            + std::string("PK\x01\x02", 4) + std::string(40, '\0');
    mvtest::WriteBytes(m_container, prefix + zip + "tail");

    ZAVServeItemList list;
    list.setServeItems({piece("html5", prefix.size(), zip.size()), piece("mp3", 0, 10)});
    const auto items = list.items();
    // Two members and the mp3; neither the central directory nor the text behind the piece adds an
    // item.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->servedName, "index.html");
    EXPECT_EQ(items[0]->extension, "html");
    EXPECT_EQ(items[0]->mimeType, "text/html");
    // 1000 of filler, 30 of header and 10 for the name "index.html" put the data at 1040.
    EXPECT_EQ(items[0]->offset, prefix.size() + 30 + 10);
    EXPECT_EQ(items[0]->length, page.size());
    EXPECT_EQ(items[1]->servedName, "img/a.png");
    EXPECT_EQ(items[1]->extension, "png");
    EXPECT_EQ(items[1]->mimeType, "image/png");
    EXPECT_EQ(items[1]->length, image.size());
    const auto streams = list.streamInfos("u/");
    ASSERT_EQ(streams.size(), 1u) << "a package reports its start page alone";
    EXPECT_EQ(streams[0].url, "u/index.html");

    // A package that cannot be listed gives no item; the code's other pieces are still served.
    list.setServeItems({piece("html5", 5, 100), piece("mp3", 0, 10)});
    // Offset 5 lies in the filler, where no local header begins, so the walk finds no member.
    ASSERT_EQ(list.items().size(), 1u);
    EXPECT_EQ(list.items()[0]->extension, "mp3");
}

// Members after the package's piece, or reaching past its end, belong to other parts of the
// container and are not served.
TEST_F(ZAVServeItemListTest, WebPagePackageWalkEndsWithItsPiece)
{
    const std::string package = storedMember("index.html", "<html></html>") + storedMember("cut.css", "0123456789");
    // Of the ten data bytes of cut.css only six are inside the piece.
    const size_t pieceLength = package.size() - 4; // the last member reaches past the piece
    mvtest::WriteBytes(m_container, package + storedMember("other.txt", "not of this package"));

    ZAVServeItemList list;
    list.setServeItems({piece("html5", 0, pieceLength)});
    const auto items = list.items();
    // The cut member is left out as a whole, not served shortened.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->servedName, "index.html");

    // With its full length the piece gives both members. The next header starts right at the
    // piece's end and is valid, so only the length keeps other.txt out.
    list.setServeItems({piece("html5", 0, package.size())});
    ASSERT_EQ(list.items().size(), 2u);
    EXPECT_EQ(list.items()[1]->servedName, "cut.css");
}

} // namespace

namespace {

TEST(ZAVItemFile, ReadsByPositionAndOutlivesTheStreamItCameFrom)
{
    const std::string path = mvtest::TempDir() + "/item-file-" + std::to_string(getpid()) + ".bin";
    mvtest::WriteBytes(path, "0123456789");
    int error = 0;
    const auto file = ZAVItemFile::open(path, error);
    ASSERT_TRUE(file);
    char buffer[8] = {};
    EXPECT_EQ(file->readAt(3, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    // Two of the ten bytes are left from position 8, and the count says so. Reading from the very
    // end gives 0, which is not an error.
    EXPECT_EQ(file->readAt(8, buffer, 8), 2) << "short only at the end";
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(file->readAt(10, buffer, 8), 0);

    FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(stream);
    const auto copy = ZAVItemFile::duplicate(fileno(stream), error);
    // The stream is closed before the copy is read, so the copy can only work through a descriptor
    // of its own.
    std::fclose(stream);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->readAt(0, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "012");

    std::remove(path.c_str());
    // A failure gives an empty pointer and leaves the errno value in the second argument.
    EXPECT_FALSE(ZAVItemFile::open(path, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(ZAVItemFile::duplicate(-1, error));
    EXPECT_EQ(error, EBADF);
}

} // namespace
