// Lock files, the private-file handle, the program copy and bounded reads of outside files.
#include "platform/PlainFiles.h"
#include "platform/PrivateFiles.h"
#include "platform/TLockFile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty TMPDIR counts as unset, or the test files would land in the root folder. The tests
// leave files behind, and symlink, mkdir and mkfifo fail on a name that exists, so TMPDIR has to
// be a fresh folder for each run.
std::string Folder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

void WriteText(const std::string& path, const std::string& text)
{
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // next call sees the whole text.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, so comparing with a non-empty text
    // also proves the file is there.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int ModeOf(const std::string& path)
{
    // stat follows links, so the mode is that of the file a link leads to. The -1 for a failed
    // stat equals no permission value, so a missing file cannot pass a mode check.
    struct stat st {
    };
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

} // namespace

// flock locks belong to an open file, so a second handle in this process stands in for another process.
TEST(TLockFile, HoldsTheLockUntilItGoes)
{
    const std::string path = Folder() + "/held.lock";
    // Declared outside the block so that this handle outlives the lock and can try again after it.
    platform::TPrivateFile other;
    {
        platform::TLockFile lock(path);
        ASSERT_TRUE(lock.IsLocked());
        EXPECT_EQ(ModeOf(path), 0600);
        // Opening works while the lock is held: flock is advisory and stops only those who ask for
        // the lock too.
        ASSERT_TRUE(other.Open(path, platform::EPrivateAccess::Read));
        EXPECT_FALSE(other.Lock(platform::EFileLock::Exclusive, false));
        // With false the call returns at once. A waiting request would hang here, as the holder
        // lives in the same thread. errno has to be looked at before another call can change it.
        EXPECT_EQ(errno, EWOULDBLOCK);
        EXPECT_FALSE(other.Lock(platform::EFileLock::Shared, false));
    }
    // The lock object was destroyed at the closing brace, so the same request on the same handle
    // now succeeds.
    EXPECT_TRUE(other.Lock(platform::EFileLock::Exclusive, false));
}

TEST(TLockFile, ALinkInItsPlaceIsNotFollowed)
{
    const std::string target = Folder() + "/target";
    const std::string path = Folder() + "/linked.lock";
    WriteText(target, "keep");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    platform::TLockFile lock(path);
    EXPECT_FALSE(lock.IsLocked());
    // Catches a lock that reports failure but has already emptied or written the file behind the
    // link.
    EXPECT_EQ(ReadText(target), "keep");
}

TEST(TPrivateFile, PositionalWritesReadsAndTruncation)
{
    const std::string path = Folder() + "/data";
    platform::TPrivateFile file;
    ASSERT_TRUE(file.Open(path, platform::EPrivateAccess::ReadWrite));
    ASSERT_TRUE(file.WriteAt(0, "abcdef", 6));
    // Overwrites in place: "abcdef" becomes "abXYef", still 6 bytes long.
    ASSERT_TRUE(file.WriteAt(2, "XY", 2));
    char buffer[16] = {};
    // The buffer has room for 16 bytes, but from offset 1 only 6 - 1 = 5 are left, so a short
    // count marks the end of the file.
    EXPECT_EQ(file.ReadAt(1, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "bXYef");
    ASSERT_TRUE(file.Truncate(0));
    // Reading at the end of the file gives 0, which is no error.
    EXPECT_EQ(file.ReadAt(0, buffer, sizeof buffer), 0);

    platform::TPrivateFile moved = std::move(file);
    // Moving leaves the source closed, so the open file has a single owner. The emptied handle is
    // used again below for the refused write.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    // Read access does not create the file, unlike the ReadWrite open above.
    EXPECT_FALSE(platform::TPrivateFile().Open(Folder() + "/missing", platform::EPrivateAccess::Read));
    EXPECT_FALSE(file.WriteAt(0, "x", 1)) << "a closed handle writes nothing";
}

TEST(CopyPrivateProgram, ReplacesALinkAtTheTargetAndMakesThePrivateExecutable)
{
    const std::string from = Folder() + "/program";
    const std::string victim = Folder() + "/victim";
    const std::string to = Folder() + "/copy";
    WriteText(from, std::string(200000, 'p'));
    WriteText(victim, "victim");
    // The target starts as a link to victim. Reading the program back from it while victim keeps
    // its text shows that the link itself was replaced and not written through.
    ASSERT_EQ(symlink(victim.c_str(), to.c_str()), 0);
    std::string error;
    ASSERT_TRUE(platform::CopyPrivateProgram(from, to, &error)) << error;
    EXPECT_EQ(ReadText(to), std::string(200000, 'p'));
    EXPECT_EQ(ModeOf(to), 0700);
    EXPECT_EQ(ReadText(victim), "victim");

    EXPECT_FALSE(platform::CopyPrivateProgram(Folder() + "/none", to, &error));
    // rfind with position 0 matches only at the start, so the message must begin with this text
    // and may go on with a reason.
    EXPECT_EQ(error.rfind("cannot read " + Folder() + "/none", 0), 0u) << error;
    EXPECT_EQ(ReadText(to), std::string(200000, 'p')) << "a failed copy leaves the old one";
}

TEST(PlainFiles, BoundedReadsRefuseWhatIsNoSmallRegularFile)
{
    const std::string dir = Folder();
    WriteText(dir + "/small", "12345");
    WriteText(dir + "/empty", "");
    ASSERT_EQ(symlink((dir + "/small").c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/none").c_str(), (dir + "/dangling").c_str()), 0);
    // Nobody writes to this fifo, so a plain blocking open for reading would hang the test. The
    // refusal has to come without waiting for a writer.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink((dir + "/fifo").c_str(), (dir + "/fifolink").c_str()), 0);
    using platform::EBoundedRead;
    using platform::ELinks;
    // maxSize is inclusive: the 5 bytes of "small" are read with a limit of 5 and are too large
    // for 4. With links refused, a link gives Unopened. When it is followed, the target decides,
    // so a dangling link counts as Missing and a link to a fifo is Refused.
    const struct {
        const char* name;
        std::size_t maxSize;
        ELinks links;
        EBoundedRead expected;
        const char* content;
    } cases[] = {
        {"small", 5, ELinks::Refuse, EBoundedRead::Read, "12345"},
        {"small", 4, ELinks::Refuse, EBoundedRead::TooLarge, ""},
        {"empty", 0, ELinks::Refuse, EBoundedRead::Read, ""},
        {"none", 5, ELinks::Refuse, EBoundedRead::Missing, ""},
        {"link", 5, ELinks::Refuse, EBoundedRead::Unopened, ""},
        {"fifo", 5, ELinks::Refuse, EBoundedRead::Refused, ""},
        {"folder", 5, ELinks::Refuse, EBoundedRead::Refused, ""},
        {"link", 5, ELinks::Follow, EBoundedRead::Read, "12345"},
        {"link", 4, ELinks::Follow, EBoundedRead::TooLarge, ""},
        {"dangling", 5, ELinks::Follow, EBoundedRead::Missing, ""},
        {"fifolink", 5, ELinks::Follow, EBoundedRead::Refused, ""},
        {"folder", 5, ELinks::Follow, EBoundedRead::Refused, ""},
    };
    for (const auto& c : cases) {
        // Starts non-empty so that the rows expecting "" prove that the old content is cleared on
        // failure too.
        std::string content = "old";
        const std::string label = std::string(c.name) + (c.links == ELinks::Follow ? " followed" : "");
        EXPECT_EQ(platform::ReadBoundedFile(dir + "/" + c.name, c.maxSize, &content, c.links), c.expected) << label;
        EXPECT_EQ(content, c.content) << label;
    }
}

TEST(PlainFiles, BoundedReadsTakeABigFileWhole)
{
    const std::string path = Folder() + "/big";
    // 196615 bytes. A reader working in blocks of 64 KiB would need three full ones and a last one
    // of 7, so stopping early would show. The limit passed below is exactly this size.
    const std::string big(3 * 65536 + 7, 'b');
    WriteText(path, big);
    std::string content;
    EXPECT_EQ(platform::ReadBoundedFile(path, big.size(), &content), platform::EBoundedRead::Read);
    EXPECT_EQ(content, big);
}

TEST(PlainFiles, ReplaceAndRemove)
{
    const std::string path = Folder() + "/list.dat";
    WriteText(path, "old content");
    ASSERT_TRUE(platform::ReplaceFile(path, "new"));
    EXPECT_EQ(ReadText(path), "new");
    // The parent folders do not exist, and replacing a file does not make them.
    EXPECT_FALSE(platform::ReplaceFile(Folder() + "/no/such/folder", "x"));
    EXPECT_TRUE(platform::RemoveFile(path));
    EXPECT_TRUE(platform::RemoveFile(path)) << "already gone";
    EXPECT_TRUE(platform::NothingAt(path));
    ASSERT_EQ(symlink("/nonexistent", path.c_str()), 0);
    // The link itself has to be looked at. Following it to the missing target would wrongly report
    // a free name.
    EXPECT_FALSE(platform::NothingAt(path)) << "a dangling link is something";
}

// A private file is replaced whole like any other: temporaries a killed writer left beside it go.
TEST(PrivateFiles, WriteClearsStaleTemporaries)
{
    const std::string dir = Folder() + "/private-replace";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string path = dir + "/users.key";
    // These suffixes, a dot and six letters or digits, have the form mkstemp gives a temporary.
    // The ".bak" file next to them has another form and must survive.
    for (const char* stale : {".Ab12Cd", ".zzzzzz"})
        WriteText(path + stale, "torn");
    WriteText(path + ".bak", "kept");
    ASSERT_TRUE(platform::WritePrivateFile(path, "key"));
    EXPECT_EQ(ModeOf(path), 0600);
    EXPECT_TRUE(platform::NothingAt(path + ".Ab12Cd"));
    EXPECT_TRUE(platform::NothingAt(path + ".zzzzzz"));
    EXPECT_EQ(ReadText(path + ".bak"), "kept");
}

// A rewrite keeps the file's mode, and temporaries of a write cut short earlier go.
TEST(PlainFiles, ReplaceKeepsTheModeAndClearsStaleTemporaries)
{
    const std::string dir = Folder() + "/replace";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string path = dir + "/ZAVDownloadList.dat";
    WriteText(path, "old");
    // Set outright, since the mode of a newly written file depends on the umask.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    WriteText(path + ".a1B2c3", "torn");
    // Same suffix, but after another file's name: clearing must go by the full name of the
    // replaced file, not by the suffix alone.
    WriteText(dir + "/other.dat.a1B2c3", "not ours");
    ASSERT_TRUE(platform::ReplaceFile(path, "new"));
    EXPECT_EQ(ReadText(path), "new");
    EXPECT_EQ(ModeOf(path), 0644);
    EXPECT_TRUE(platform::NothingAt(path + ".a1B2c3"));
    EXPECT_EQ(ReadText(dir + "/other.dat.a1B2c3"), "not ours");
    const std::string fresh = dir + "/fresh.dat";
    ASSERT_TRUE(platform::ReplaceFile(fresh, "x"));
    // There was no earlier file to take a mode from, so this is the mode of a new one.
    EXPECT_EQ(ModeOf(fresh), 0644);
}

// Replaced without the disk waits: the new content at once, the mode kept, nothing left beside it;
// the flush afterwards answers whether it could.
TEST(PlainFiles, ReplaceUnflushedThenFlush)
{
    const std::string dir = Folder() + "/unflushed";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string path = dir + "/instance.ini";
    WriteText(path, "old");
    // Differs from the 0644 that ReplaceFile gives a new file, so a kept mode cannot be mistaken
    // for that one.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(platform::ReplaceFileUnflushed(path, "new"));
    EXPECT_EQ(ReadText(path), "new");
    EXPECT_EQ(ModeOf(path), 0600);
    EXPECT_TRUE(platform::FlushFile(path));
    EXPECT_FALSE(platform::FlushFile(dir + "/missing"));
    EXPECT_FALSE(platform::ReplaceFileUnflushed(dir + "/no/such/folder", "x"));
    // The iterator skips "." and "..", so the 1 is instance.ini alone. Counted last, it also shows
    // that the failed flush and the failed replace left nothing behind.
    const auto entries = std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
}
