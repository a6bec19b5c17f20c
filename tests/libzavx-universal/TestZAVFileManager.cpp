/*
 * Checks how a registry of media containers accepts files, picks one for a code and lets go of
 * them again. A test copies a fixture into the temp folder, may change one UUID byte or append a
 * goods block, and then registers the copy by path, stream or folder. The registry is then asked
 * by service number plus digits, by media UUID or through its listings, and its answers are
 * compared with the copied paths. Registries are local to a test or a loop round, while the last
 * error is shared, so it is set before a call whose error is checked.
 */
#include "libzavx-universal/ZAVFileManager.h"
#include "libzavx-universal/ZAVMisc.h"
#include "tests/libzavx-universal/MediaVaultTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace mvtest;

namespace {

// Both codes have 15 digits: a 10-digit prefix that selects the container and a 5-digit suffix.
// Here 1111122222 is the prefix and 00101 the suffix.
const char kBookCode[] = "111112222200101"; // book_s0.zav, service 0
const char kZozuCode[] = "222223333300101"; // book.zozu, service 0
// Counted from the start of a .zav file. Changing this one byte is enough for the registry to
// treat the copy as another medium, while its prefix and clips stay the same.
const size_t kZavUuidOffset = 1039;

// The defaults make a block that addMediaFile accepts, so a test changes just the field it is
// about. The prefix is that of book_s0.zav, yet the block is accepted on book.zozu as well, whose
// prefix is 2222233333.
struct Goods {
    bool isDefault = false;
    std::string goodsID = "G-1";
    std::string productImgUrl = "http://shop.example/cover.jpg";
    std::string zavPrefixCode = "1111122222";
    std::string uuid = "goods-1";
};

// The goods block as the download side appends it: mark, flag, 14 texts, little-endian length.
std::string goodsBlock(const Goods& goods)
{
    // The texts carry no names or numbers, so a text is known by its position alone. Adding,
    // dropping or moving one shifts the meaning of those after it.
    const std::string texts[14] = {"author",
                                   "zav",
                                   "Goods",
                                   goods.goodsID,
                                   "en",
                                   "producer",
                                   goods.productImgUrl,
                                   "Publication",
                                   goods.zavPrefixCode,
                                   "publisher",
                                   "publishing",
                                   "1",
                                   "2020",
                                   goods.uuid};
    // The flag is one raw byte in front of the texts and has no terminator of its own.
    std::string body(1, goods.isDefault ? '\1' : '\0');
    // The closing zero byte is written for an empty text too, so an empty goodsID still takes its
    // place and the later texts keep theirs.
    for (const std::string& text : texts)
        body += text + '\0';
    // The length covers the mark, the flag and the texts, but not its own four bytes. For the
    // default Goods the body has 123 bytes (1 flag, 108 characters, 14 zero bytes), so 127 is
    // stored and the whole block takes 131.
    const uint32_t length = uint32_t(4 + body.size());
    // The length comes last so that a reader can start at the end of the file and step back to the
    // mark without knowing where the container ends.
    std::string tail(reinterpret_cast<const char*>(&length), 4);
    return std::string("\x7A\x80\x39\xFB", 4) + body + tail;
}

// A copy of a fixture in the test's folder; uuidByte, when set, changes the .zav media UUID.
std::string copyOf(const std::string& fixture, const std::string& name, const std::string& tail = "", int uuidByte = -1)
{
    // The whole fixture is held in memory and the change is made there, so the shared fixture file
    // is never written to.
    std::string bytes = ReadText(FixturePath(fixture));
    // The default -1 leaves the UUID alone, since 0 is a usable byte value. A fixture given a byte
    // must be longer than 1039 bytes, because the index isn't checked.
    if (uuidByte >= 0)
        bytes[kZavUuidOffset] = char(uuidByte);
    const std::string path = TempDir() + "/" + name;
    // The tail goes behind the container's own bytes, so offsets stored inside the container still
    // point to the same data.
    WriteBytes(path, bytes + tail);
    return path;
}

// A failed lookup turns into a text that equals no path, so the comparison fails with a readable
// message instead of reading through a null item.
std::string pathOf(const ZAVFileManager::ItemPtr& item)
{
    return item ? item->file->file().path() : "(none)";
}

} // namespace

TEST(ZAVFileManager, RegistersContainersBySuffixInAnyCase)
{
    LogCapture log;
    ZAVFileManager registry;
    struct Case {
        std::string path;
        int result;
    };
    // The book.txt copy is a good container with a UUID of its own, so its 0 is due to the suffix
    // and not to a clash with BOOK.ZAV. The bad_flag.zav copy has the right suffix but doesn't
    // parse, and the last two paths were never created.
    const Case cases[] = {
        {copyOf("book_s0.zav", "BOOK.ZAV"), 1},
        {copyOf("book.zozu", "book.Zozu"), 1},
        {copyOf("book_s0.zav", "book.txt", "", 0x55), 0},
        {copyOf("bad_flag.zav", "bad_flag.zav"), 0},
        {TempDir() + "/gone.zav", 0},
        {TempDir() + "/noSuffix", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(registry.addFile(c.path), c.result) << c.path;
    // Two of the six paths were accepted, and the refused ones must leave no entry behind.
    EXPECT_EQ(registry.count(), 2u);
    EXPECT_TRUE(log.Contains("parse media file error[" + TempDir() + "/bad_flag.zav].\n")) << log.Text();
    EXPECT_EQ(pathOf(registry.getItem(0, kBookCode)), TempDir() + "/BOOK.ZAV");
    EXPECT_EQ(pathOf(registry.getItem(0, kZozuCode)), TempDir() + "/book.Zozu");
    // A 12-digit key never matches a 10-digit prefix.
    EXPECT_EQ(registry.getItem(1, kBookCode), nullptr);
    // No container of service 7 was added. An unknown service number gives a null item, just as an
    // unknown code does.
    EXPECT_EQ(registry.getItem(7, kBookCode), nullptr);
}

// A container cut short is told as an invalid media file, never as the "Success" of an earlier call.
TEST(ZAVFileManager, TruncatedContainerSetsInvalidMedia)
{
    LogCapture log;
    ZAVFileManager registry;
    const std::string bytes = ReadText(FixturePath("book_s0.zav"));
    // Half, a quarter and 64 bytes end the file at different depths. The 64-byte cut stops even
    // before the media UUID at 1039.
    for (size_t keep : {bytes.size() / 2, bytes.size() / 4, size_t(64)}) {
        const std::string path = TempDir() + "/cut.zav";
        WriteBytes(path, bytes.substr(0, keep));
        // Success is set in each round, so the error read below must come from this addFile and
        // not from the round before.
        zavSetLastError(ZAV_SUCCESS);
        EXPECT_EQ(registry.addFile(path), 0) << keep;
        EXPECT_EQ(zavLastError(), ZAV_ERR_INVALID_MEDIA) << keep;
        EXPECT_STREQ(zavErrorText(zavLastError()), "Invalid media file");
    }
    EXPECT_EQ(registry.count(), 0u);
}

// A result of 1 means that the medium is known, not that an entry was added. Adding the same path
// again and adding an identical copy both give 1, the count stays at 1, and the path registered
// first remains the one served.
TEST(ZAVFileManager, OneItemPerMediaUUID)
{
    LogCapture log;
    ZAVFileManager registry;
    const std::string first = copyOf("book_s0.zav", "first.zav");
    const std::string copy = copyOf("book_s0.zav", "copy.zav");
    EXPECT_EQ(registry.addFile(first), 1);
    EXPECT_EQ(registry.addFile(first), 1);
    EXPECT_EQ(registry.addFile(copy), 1);
    EXPECT_EQ(registry.count(), 1u);
    EXPECT_EQ(pathOf(registry.getItem(0, kBookCode)), first);
}

TEST(ZAVFileManager, ServiceZeroPrefersTheDefaultFile)
{
    struct Case {
        bool firstDefault, secondDefault;
        const char* expected;
    };
    // With no default set, a.zav, which was added first, is served. A default flag on the second
    // file overrides that order, and one on the first file confirms it.
    const Case cases[] = {{false, false, "a.zav"}, {false, true, "b.zav"}, {true, false, "a.zav"}};
    // A new registry is needed in each round because the same file names and media UUIDs come back
    // with other flags, and a known UUID would keep its old entry.
    for (const Case& c : cases) {
        ZAVFileManager registry;
        Goods a, b;
        a.isDefault = c.firstDefault;
        a.uuid = "goods-a";
        b.isDefault = c.secondDefault;
        b.uuid = "goods-b";
        ASSERT_EQ(registry.addMediaFile(copyOf("book_s0.zav", "a.zav", goodsBlock(a))), 1);
        // The byte 0x77 gives b.zav its own media UUID. Without it the file would count as a copy
        // of a.zav and there would be no choice to test.
        ASSERT_EQ(registry.addMediaFile(copyOf("book_s0.zav", "b.zav", goodsBlock(b), 0x77)), 1);
        EXPECT_EQ(pathOf(registry.getItem(0, kBookCode)), TempDir() + "/" + c.expected);
        // This leads from the media UUID to the uuid text in the goods block, which shows that the
        // chosen file is still tied to its own goods data.
        EXPECT_EQ(registry.getBaseInfoUUID(registry.getItem(0, kBookCode)->file->getMediaUUID()),
                  c.expected[0] == 'a' ? "goods-a" : "goods-b");
    }
    // Switching the default moves the choice, for every file of the prefix at once.
    ZAVFileManager registry;
    Goods a, b;
    a.uuid = "goods-a";
    b.uuid = "goods-b";
    // The default starts on b.zav, so the switch below has to take it away there as well as set it
    // on a.zav.
    b.isDefault = true;
    registry.addMediaFile(copyOf("book_s0.zav", "a.zav", goodsBlock(a)));
    registry.addMediaFile(copyOf("book_s0.zav", "b.zav", goodsBlock(b), 0x77));
    // The argument is the uuid from the goods block, not the media UUID. An unknown one is
    // answered with false.
    EXPECT_TRUE(registry.setDefaultMedia("goods-a"));
    EXPECT_EQ(pathOf(registry.getItem(0, kBookCode)), TempDir() + "/a.zav");
    EXPECT_FALSE(registry.setDefaultMedia("goods-unknown"));
    // Here the file is named by its media UUID, and it is the one already chosen. Setting it again
    // must succeed and leave the choice where it is.
    EXPECT_EQ(registry.setDefaultMediaByMediaUUID(registry.getItem(0, kBookCode)->file->getMediaUUID()), 1);
    EXPECT_EQ(pathOf(registry.getItem(0, kBookCode)), TempDir() + "/a.zav");
}

// Service 2 finds a container by whole 15-digit codes in stored ranges, and both ends of a range
// belong to it. In s2.zav these end in 000 to 099 and 200 to 299, so 100 and 199 fall in the gap.
// The service 0 file is added to show that it doesn't turn up in service 2 answers.
TEST(ZAVFileManager, ServiceTwoRangesHoldTheirEnds)
{
    ZAVFileManager registry;
    ASSERT_EQ(registry.addFile(FixturePath("s2.zav")), 1);
    ASSERT_EQ(registry.addFile(FixturePath("range_s0.zav")), 1);
    const struct {
        const char* code;
        bool found;
    } cases[] = {
        {"100000000000000", true}, {"100000000000099", true}, {"100000000000100", false}, {"100000000000199", false},
        {"100000000000200", true}, {"100000000000299", true}, {"099999999999999", false}, {"100000000000300", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registry.getItem(2, c.code) != nullptr, c.found) << c.code;
        // The call takes a single code and returns the containers whose ranges hold it, so it must
        // agree with getItem on each case.
        EXPECT_EQ(registry.getMediasInRange(2, c.code).size(), c.found ? 1u : 0u) << c.code;
    }
    // The version has to match exactly. One higher than the stored version finds nothing, even
    // though the code itself is covered.
    const int version = registry.getItem(2, "100000000000000")->file->getLanguageVersion();
    EXPECT_NE(registry.getMedia(2, "100000000000000", version), nullptr);
    EXPECT_EQ(registry.getMedia(2, "100000000000000", version + 1), nullptr);
}

TEST(ZAVFileManager, VanishedContainerIsDroppedByUUID)
{
    ZAVFileManager registry;
    const std::string path = copyOf("book.zozu", "vanishing.zozu");
    ASSERT_EQ(registry.addFile(path), 1);
    ASSERT_NE(registry.getItemByUUID("zozu-media-uuid-1"), nullptr);
    EXPECT_EQ(registry.getItemByUUID("other-uuid"), nullptr);
    // The file is deleted without telling the registry. The next lookup by UUID notices that the
    // path is gone, answers null and drops the entry, which is why the count is 0 afterwards.
    std::remove(path.c_str());
    EXPECT_EQ(registry.getItemByUUID("zozu-media-uuid-1"), nullptr);
    EXPECT_EQ(registry.count(), 0u);
    // Asking again after the entry was dropped must give null too, now because the UUID is
    // unknown.
    EXPECT_EQ(registry.getItemByUUID("zozu-media-uuid-1"), nullptr);
}

TEST(ZAVFileManager, GoodsBlockDecidesAddMediaFile)
{
    struct Case {
        const char* name;
        std::string tail;
        int result;
    };
    Goods noId;
    noId.goodsID = "";
    const std::string good = goodsBlock(Goods());
    // This block is sound except for its length. Stepping back 0x7FFFFFF0 bytes from the end would
    // land far in front of the first byte of so small a file.
    std::string beforeFile = good;
    const uint32_t tooLong = 0x7FFFFFF0u;
    beforeFile.replace(beforeFile.size() - 4, 4, reinterpret_cast<const char*>(&tooLong), 4);
    // The block is read from the end of the file: its length must lead to a place inside the file,
    // and its goods ID must not be empty. A plain container without a block is refused by
    // addMediaFile, although addFile takes it.
    const Case cases[] = {
        {"valid", good, 1},
        {"last four bytes 0", std::string(4, '\0'), 0},
        {"starts before the file", beforeFile, 0},
        {"no goods id", goodsBlock(noId), 0},
        {"none", "", 0},
    };
    for (const Case& c : cases) {
        ZAVFileManager registry;
        EXPECT_EQ(registry.addMediaFile(copyOf("book.zozu", "goods.zozu", c.tail)), c.result) << c.name;
        // The result is 0 or 1, so it is also the expected count: a refused file must not stay
        // registered.
        EXPECT_EQ(registry.count(), size_t(c.result)) << c.name;
    }
    // addFile never reads the block: the same file registers with empty goods texts.
    ZAVFileManager registry;
    EXPECT_EQ(registry.addFile(copyOf("book.zozu", "goods.zozu", std::string(4, '\0'))), 1);
    ProductBaseInfo info;
    // The lookup of the base info succeeds without goods data. The caller sees that from the empty
    // goodsID, not from the return value.
    EXPECT_EQ(registry.getBaseInfo("zozu-media-uuid-1", info), 1);
    EXPECT_EQ(info.goodsID, "");
}

TEST(ZAVFileManager, CoverImagePathTakesShortPlainSuffixesOnly)
{
    // The image path is the container path with its suffix replaced by that of the URL: cover.zozu
    // and cover.jpg give cover.jpg beside the container. The suffix is text from the block, so one
    // with a slash or percent sign, or one that is too long, must not get into a path. Letters and
    // digits such as .PNG8 are kept as written.
    const struct {
        const char* url;
        const char* imageSuffix; // null: no image path
    } cases[] = {
        {"http://shop.example/cover.jpg", ".jpg"},
        {"http://shop.example/cover.PNG8", ".PNG8"},
        {"http://shop.example/c.x/../../../etc/passwd", nullptr},
        {"http://shop.example/cover.jpegjpegjpeg", nullptr},
        {"http://shop.example/cover.j%2fg", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        ZAVFileManager registry;
        Goods goods;
        goods.productImgUrl = c.url;
        const std::string path = copyOf("book.zozu", "cover.zozu", goodsBlock(goods));
        // An unusable or empty image URL doesn't stop the registration, it just leaves the item
        // without an image path.
        ASSERT_EQ(registry.addMediaFile(path), 1) << c.url;
        std::vector<ZAVFileManager::ItemPtr> missing;
        registry.listMissingImages(missing);
        // An item without an image path is still listed as missing its image, so a caller has to
        // expect an empty imagePath.
        ASSERT_EQ(missing.size(), 1u) << c.url;
        EXPECT_EQ(missing[0]->imagePath, c.imageSuffix ? TempDir() + "/cover" + c.imageSuffix : "") << c.url;
    }
}

TEST(ZAVFileManager, DetachMatchesThePathExactlyAndQuitKeepsFiles)
{
    ZAVFileManager registry;
    const std::string path = copyOf("book.zozu", "detach.zozu");
    ASSERT_EQ(registry.addFile(path), 1);
    registry.gameState().insideFindGame = true;
    // Game state is filled in beside a registered file to show that quitGameMode clears the one
    // and leaves the other.
    registry.gameState().gameCode = "222223333300510";
    registry.quitGameMode();
    EXPECT_FALSE(registry.gameState().insideFindGame);
    EXPECT_EQ(registry.gameState().gameCode, "");
    EXPECT_EQ(registry.count(), 1u);
    // The path must match in case as well, unlike the suffix check on adding. The call returns 1
    // even if nothing matched, so the count is what tells whether an entry went away.
    EXPECT_EQ(registry.removeFile(TempDir() + "/DETACH.zozu"), 1);
    EXPECT_EQ(registry.removeFile(TempDir() + "/never.zav"), 1);
    EXPECT_EQ(registry.count(), 1u);
    EXPECT_EQ(registry.removeFile(path), 1);
    EXPECT_EQ(registry.count(), 0u);
}

TEST(ZAVFileManager, AddPathTakesContainersDirectlyInside)
{
    // Both folders have to exist before the copies are made, since copyOf writes a file but
    // creates no folder.
    const std::string folder = TempDir() + "/library";
    ::mkdir(folder.c_str(), 0700);
    ::mkdir((folder + "/sub").c_str(), 0700);
    // Five good containers are laid out, and only the first two qualify. The others are left out
    // for their suffix, for the leading dot and for lying one folder deeper.
    copyOf("book_s0.zav", "library/a.zav");
    copyOf("book.zozu", "library/b.ZOZU");
    copyOf("s1.zav", "library/c.txt");
    copyOf("s2.zav", "library/.hidden.zav");
    copyOf("range_s0.zav", "library/sub/d.zav");
    ZAVFileManager registry;
    registry.addPath(folder);
    std::vector<ZAVFileManager::MediaFileListing> listing;
    // The empty first argument lists both containers. The result is ordered, with a.zav before
    // b.ZOZU, and the checks below rely on that order.
    registry.listMediaFiles("", listing);
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0].fileName, "a.zav");
    EXPECT_EQ(listing[0].prefix, "1111122222");
    EXPECT_EQ(listing[1].fileName, "b.ZOZU");
    EXPECT_EQ(listing[1].mediaUUID, "zozu-media-uuid-1");
    std::vector<std::string> prefixes;
    registry.listPrefixes(prefixes);
    EXPECT_EQ(prefixes, (std::vector<std::string>{"1111122222", "2222233333"}));
}

TEST(ZAVFileManager, StreamContainerLeavesTheCallerStreamAlone)
{
    ZAVFileManager registry;
    FILE* stream = std::fopen(FixturePath("book.zozu").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    // The stream is put in the middle of the file on purpose. If the registry moved the caller's
    // position while reading, ftell below would no longer give 123.
    ASSERT_EQ(std::fseek(stream, 123, SEEK_SET), 0);
    // A type number that isn't supported is refused before anything is registered. The .zozu
    // fixture goes with 161, while .zav files report 160.
    EXPECT_EQ(registry.addFile(stream, 7), 0);
    EXPECT_EQ(registry.addFile(stream, 161), 1);
    EXPECT_EQ(registry.addFile(stream, 161), 1); // the same again: known, nothing closed
    EXPECT_EQ(registry.count(), 1u);
    EXPECT_EQ(std::ftell(stream), 123);
    // The caller closes its own stream here, and the reads further down still have to work, so the
    // registry may not depend on that stream.
    EXPECT_EQ(std::fclose(stream), 0);

    const ZAVFileManager::ItemPtr item = registry.getItem(0, kZozuCode);
    ASSERT_NE(item, nullptr);
    EXPECT_NE(registry.containerFile(*item), nullptr);
    // A stream container has no path to vanish from.
    EXPECT_EQ(registry.getItemByUUID("zozu-media-uuid-1"), item);
    std::vector<EntryInfo> entries;
    ASSERT_TRUE(item->file->getEntryInfos(kZozuCode, entries));
    ASSERT_EQ(entries.size(), 1u);
    // Eleven bytes are read into sixteen zeroed ones, so the text is terminated for the string
    // comparison.
    char head[16] = {0};
    ASSERT_EQ(registry.containerFile(*item)->readAt(entries[0].offset, head, 11), 11);
    EXPECT_STREQ(head, "CLIP:z00101");
}

namespace {

// Tests know just the one UUID byte they changed, so the full UUID is looked up by file name in
// the listing. An unlisted file gives an empty text.
std::string uuidOf(ZAVFileManager& registry, const std::string& path)
{
    std::vector<ZAVFileManager::MediaFileListing> listed;
    registry.listMediaFiles("", listed);
    for (const auto& entry : listed) {
        if (entry.fileName == fileNameOf(path))
            return entry.mediaUUID;
    }
    return std::string();
}

} // namespace

// Only a bounded number of containers stay open; a closed one is reopened by path, and only
// while the path still names the file that was registered.
TEST(ZAVFileManager, BoundedOpenContainersReopenOnlyTheRegisteredFile)
{
    ZAVFileManager registry(2);
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        // The bytes 0x40 to 0x43 give the four copies different media UUIDs. With equal ones they
        // would share a single entry and the limit of two would never be reached.
        paths.push_back(copyOf("book_s0.zav", "open-" + std::to_string(i) + ".zav", "", 0x40 + i));
        ASSERT_EQ(registry.addFile(paths.back()), 1);
    }
    // Closing a container doesn't unregister it: four stay known while two are open.
    EXPECT_EQ(registry.count(), 4u);
    EXPECT_EQ(registry.openContainerCount(), 2u);

    const auto first = registry.getItemByUUID(uuidOf(registry, paths[0]));
    ASSERT_TRUE(first);
    // This container was closed to make room, so it is opened again by path. The count stays at 2
    // afterwards because another one has to give way.
    const auto reopened = registry.containerFile(*first);
    ASSERT_TRUE(reopened);
    char head[3] = {};
    EXPECT_EQ(reopened->readAt(0, head, 3), 3);
    EXPECT_EQ(std::string(head, 3), "ZAV");
    EXPECT_EQ(registry.openContainerCount(), 2u);
    EXPECT_EQ(registry.containerFile(*first), reopened) << "an open container is not opened again";

    // paths[1] was closed first; a copy now takes its place on disk.
    const auto second = registry.getItemByUUID(uuidOf(registry, paths[1]));
    ASSERT_TRUE(second);
    // The original is moved aside and a new file with the same bytes is written in its place. The
    // content is equal, so the refusal must rest on the identity of the file and not on what it
    // holds.
    ASSERT_EQ(std::rename(paths[1].c_str(), (paths[1] + ".old").c_str()), 0);
    WriteBytes(paths[1], ReadText(paths[1] + ".old"));
    LogCapture log;
    EXPECT_EQ(registry.containerFile(*second), nullptr);
    EXPECT_TRUE(log.Contains("container " + paths[1] + " was replaced since it was registered, not served\n"));

    // The test still holds items and an opened container at this point, but the registry must no
    // longer count them as open.
    registry.removeAll();
    EXPECT_EQ(registry.openContainerCount(), 0u);
}
