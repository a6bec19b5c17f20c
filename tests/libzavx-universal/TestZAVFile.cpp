/*
 * Checks the file layer the containers are built on: path texts, reading by position, missing
 * files, wrapped streams and the walk over ZIP members. A file made from a path opens on demand
 * and can be opened again, while one made from a stream is open at once and ends with its close.
 * The ZIP tests compare the listed names, lengths and offsets with known archives, since clips are
 * later read from exactly those positions.
 */
#include "tests/libzavx-universal/MediaVaultTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace mvtest;

TEST(ZAVFile, PathTexts)
{
    // Both slashes separate directories, but the suffix simply follows the last dot, even one in a
    // directory name: "a\b.c\d" has the suffix "c\d". Without a dot the whole text is both the
    // suffix and the part without it.
    struct Case {
        const char* text;
        const char* suffix;
        const char* without;
        const char* dir;
        const char* name;
    };
    const Case cases[] = {
        {"a\\b.c\\d", "c\\d", "a\\b", "a\\b.c\\", "d"},
        {"/x/y/book.ZAV", "ZAV", "/x/y/book", "/x/y/", "book.ZAV"},
        {"plain", "plain", "plain", "", "plain"},
        {"mixed\\sep/file.zozu", "zozu", "mixed\\sep/file", "mixed\\sep/", "file.zozu"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(suffixOf(c.text), c.suffix) << c.text;
        EXPECT_EQ(withoutSuffix(c.text), c.without) << c.text;
        EXPECT_EQ(dirOf(c.text), c.dir) << c.text;
        EXPECT_EQ(fileNameOf(c.text), c.name) << c.text;
    }
}

TEST(ZAVFile, OpensUtf8PathsAndReadsAt64BitPositions)
{
    // The literal is split because a hex escape takes every hex digit that follows: the "c" of
    // "cher" would become part of the escape before it.
    const std::string path = TempDir()
                             + "/b\xC3\xBC"
                               "cher-\xE4\xB8\xAD.zav";
    WriteBytes(path, "0123456789");
    ZAVFile file(path);
    EXPECT_EQ(file.size(), 10);
    EXPECT_TRUE(file.hasData());
    EXPECT_EQ(file.suffix(), "zav");
    // Asking for size and data did not leave the file open, so reading needs the mOpen below.
    EXPECT_FALSE(file.isOpen());
    ASSERT_TRUE(file.mOpen(0));
    char buffer[8] = {0};
    EXPECT_EQ(file.seek(7), 7);
    // Only three bytes are left after position 7, so a request for eight gives a short count and
    // no error.
    EXPECT_EQ(file.read(buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(file.tell(), 10);
    // This position does not fit in 32 bits. Seeking past the end is allowed, and the read there
    // returns 0.
    EXPECT_EQ(file.seek(int64_t(1) << 40), int64_t(1) << 40);
    EXPECT_EQ(file.read(buffer, 8), 0);
    EXPECT_EQ(file.seekEnd(), 10);
    file.seek(2);
    // A length of 0 asks for the rest of the file: from position 2 of 10 that is 8 bytes.
    ZAVBuffer whole = file.readBuffer(0);
    EXPECT_EQ(whole.length, 8); // never more than the file has after the position
    file.seek(0);
    ZAVBuffer part = file.readBuffer(4);
    ASSERT_EQ(part.length, 4);
    EXPECT_EQ(std::memcmp(part.data->data(), "0123", 4), 0);
    file.close();
    EXPECT_FALSE(file.isOpen());
    // Seeking does not reopen a closed file.
    EXPECT_EQ(file.seek(0), -1);
    EXPECT_TRUE(canOpenForRead(path));
    EXPECT_EQ(fileSize(path), 10);
    EXPECT_TRUE(pathExists(path));
    EXPECT_TRUE(pathExists(TempDir()));
    EXPECT_TRUE(truncateFile(path, 4));
    EXPECT_EQ(fileSize(path), 4);
    ZAVBuffer read;
    EXPECT_TRUE(readWholeFile(path, read));
    EXPECT_EQ(read.length, 4);
}

TEST(ZAVFile, MissingFileSetsErrorAndLogs)
{
    LogCapture log;
    // Cleared so that the 16 below must come from the failed open.
    zavSetLastError(0);
    const std::string path = TempDir() + "/missing.zav";
    ZAVFile file(path);
    EXPECT_EQ(file.size(), -1);
    EXPECT_FALSE(file.hasData());
    EXPECT_FALSE(file.mOpen(0));
    EXPECT_EQ(zavLastError(), 16);
    EXPECT_TRUE(log.Contains("[Error] ZAVFile.cpp: mOpen(): "));
    // The log gives the system's error number; 2 is ENOENT, no such file.
    EXPECT_TRUE(log.Contains("CreateFile(" + path + ") with returned error(2)"));
    EXPECT_FALSE(canOpenForRead(path));
    EXPECT_EQ(fileSize(path), -1);
    EXPECT_FALSE(pathExists(path));
    EXPECT_FALSE(file.readBuffer(0).data);
    ZAVFile none;
    EXPECT_EQ(none.path(), ".");
    EXPECT_FALSE(none.mOpen(0));
    // Nothing is open, so the read returns 0 and the null buffer is not written to.
    EXPECT_EQ(none.read(nullptr, 4), 0);
}

TEST(ZAVFile, StreamKeepsItsPositionAndClosesWithTheObject)
{
    const std::string path = TempDir() + "/stream.bin";
    WriteBytes(path, "abcdefgh");
    // Not closed by the test: the ZAVFile made from it takes it over, and closing it twice would
    // be an error.
    FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    std::fseek(stream, 3, SEEK_SET);
    ZAVFile file(stream);
    // Finding the size must not lose the caller's position, which is still 3 afterwards.
    EXPECT_EQ(file.size(), 8);
    EXPECT_EQ(file.tell(), 3);
    // Opening a stream that is already open succeeds without rewinding, so the next byte read is
    // "d", the one at position 3.
    EXPECT_TRUE(file.mOpen(0));
    EXPECT_EQ(file.path(), "");
    char c = 0;
    EXPECT_EQ(file.read(&c, 1), 1);
    EXPECT_EQ(c, 'd');
    file.close();
    EXPECT_FALSE(file.isOpen());
    // A stream has no path to open again, so closing it is final.
    EXPECT_FALSE(file.mOpen(0));
}

TEST(ZAVFile, ZipWalkListsStoredMembersInOrder)
{
    ZAVFile file(FixturePath("empty_member.zip"));
    std::vector<ZipMember> entries;
    ASSERT_TRUE(file.getZipEntryInfo(entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a.txt");
    EXPECT_EQ(entries[0].type, "txt");
    EXPECT_EQ(entries[0].length, 3u);
    // The first header starts at 0 and has 30 fixed bytes, followed by the five of "a.txt"; the
    // data begins right after them.
    EXPECT_EQ(entries[0].offset, 30u + 5u);
    EXPECT_EQ(entries[1].name, "empty.bin");
    EXPECT_EQ(entries[1].length, 0u);
    EXPECT_EQ(entries[2].name, "c.dat");
    EXPECT_EQ(entries[2].type, "dat");
    EXPECT_FALSE(file.isOpen()); // opened for the walk, closed after it

    ASSERT_TRUE(file.mOpen(0));
    ASSERT_TRUE(file.getZipEntryInfo(entries));
    EXPECT_TRUE(file.isOpen()); // an open file stays open
    // The same vector was passed again and holds 3 members, not 6, so each walk replaces the old
    // list.
    EXPECT_EQ(entries.size(), 3u);
}

TEST(ZAVFile, ZipWalkStopRules)
{
    struct Case {
        const char* fixture;
        bool ok;
        const char* logLine;
    };
    // A member that cannot be served as plain bytes makes the walk fail, while a file that merely
    // ends early counts as a shortened but valid list.
    const Case cases[] = {
        {"deflated.zozu", false, "compressed size does not equal to uncompressed size, stop parsing"},
        {"data_descriptor.zozu", false, "Unexpected flags 08 from file_head ("},
        {"cut.zozu", true, "runs past the end of the file, stop parsing"},
        {"book.zozu", true, nullptr}, // a whole walk logs nothing
    };
    for (const Case& c : cases) {
        LogCapture log;
        ZAVFile file(FixturePath(c.fixture));
        std::vector<ZipMember> entries;
        EXPECT_EQ(file.getZipEntryInfo(entries), c.ok) << c.fixture;
        EXPECT_TRUE(log.Holds(c.logLine)) << c.fixture << "\n" << log.Text();
        if (std::string(c.fixture) == "deflated.zozu") {
            EXPECT_FALSE(entries.empty()); // members before the stop stay listed
        }
        if (std::string(c.fixture) == "cut.zozu") {
            ASSERT_FALSE(entries.empty());
            // The cut member must not be listed with a length that reaches past the end.
            EXPECT_LE(entries.back().offset + entries.back().length, uint64_t(file.size()));
        }
    }
}

TEST(ZAVFile, ZipWalkReadsZip64SizesAndRefusesOtherMethods)
{
    ZAVFile zip64(FixturePath("zip64.zozu"));
    std::vector<ZipMember> entries;
    ASSERT_TRUE(zip64.getZipEntryInfo(entries));
    bool found = false;
    for (const ZipMember& entry : entries) {
        if (entry.name == "ZOZU/audio/z00101.mp3") {
            found = true;
            EXPECT_EQ(entry.length, 1000u);
            // A right length does not prove a right offset, so the name is read back from the
            // clip's own bytes.
            const EntryInfo clip{zip64.path(), entry.length, entry.offset, entry.type};
            EXPECT_EQ(ClipName(clip), "z00101");
        }
    }
    EXPECT_TRUE(found);

    // A member whose sizes agree but whose method is not "stored".
    std::string bytes = ReadText(FixturePath("empty_member.zip"));
    // Byte 8 is the low byte of the method in the first local header. The sizes still agree, so
    // only the check of the method can refuse this member.
    bytes[8] = 12; // bzip2
    const std::string path = TempDir() + "/method.zip";
    WriteBytes(path, bytes);
    LogCapture log;
    ZAVFile file(path);
    EXPECT_FALSE(file.getZipEntryInfo(entries));
    // The vector still held the members of the archive above and has to be emptied even when the
    // walk fails.
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(log.Contains("compression method(12) of a.txt is not stored, stop parsing"));
}

TEST(ZAVFile, ZipWalkFromAnOffsetAndOnOtherBytes)
{
    const std::string zip = ReadText(FixturePath("empty_member.zip"));
    const std::string path = TempDir() + "/prefixed.zip";
    WriteBytes(path, std::string(100, 'P') + zip);
    LogCapture log;
    ZAVFile file(path);
    std::vector<ZipMember> entries;
    // The filler is the letter "P", 0x50, so the first four bytes read as 0x50505050. Bytes that
    // are no header end the walk without failing it.
    EXPECT_TRUE(file.getZipEntryInfo(entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(log.Contains("sig(0x50505050) is not 0x04034b50, maybe it's the end."));
    EXPECT_TRUE(file.getZipEntryInfo(100, -1, entries));
    ASSERT_EQ(entries.size(), 3u);
    // Offsets count from the start of the file, not of the walk: 100 filler bytes, the 30-byte
    // header and the five-letter name.
    EXPECT_EQ(entries[0].offset, 100u + 35u);
}

// Encrypted members would be served as ciphertext: they are stepped over, the others stay.
TEST(ZAVFile, ZipWalkLeavesOutEncryptedMembers)
{
    struct Case {
        const char* fixture;
        const char* secret;
        const char* logLine;
    };
    const Case cases[] = {
        {"encrypted_flag.zip", "b.txt", "member b.txt is encrypted, not listed\n"},
        {"encrypted.zozu", "ZOZU/audio/z00102.mp3", "member ZOZU/audio/z00102.mp3 is encrypted, not listed\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        ZAVFile file(FixturePath(c.fixture));
        std::vector<ZipMember> entries;
        EXPECT_TRUE(file.getZipEntryInfo(entries)) << c.fixture;
        EXPECT_TRUE(log.Contains(c.logLine)) << c.fixture << "\n" << log.Text();
        std::vector<std::string> names;
        for (const ZipMember& entry : entries)
            names.push_back(entry.name);
        EXPECT_EQ(std::count(names.begin(), names.end(), c.secret), 0) << c.fixture;
        // Stepping over the encrypted member must not end the walk; the others have to be listed.
        EXPECT_GE(names.size(), 2u) << c.fixture;
        for (const ZipMember& entry : entries) {
            const EntryInfo bytes{file.path(), entry.length, entry.offset, entry.type};
            // A wrong step over the encrypted member would shift the offsets after it, so each
            // listed clip is read back and must carry the name of its own member.
            if (entry.name.rfind("ZOZU/audio/", 0) == 0) {
                EXPECT_EQ("ZOZU/audio/" + ClipName(bytes), withoutSuffix(entry.name)) << c.fixture;
            }
        }
    }
}
