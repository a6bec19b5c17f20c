// Files on a pen's test drive: the download list (reading, rewriting without repeats, line removal,
// files left as they are), the serial in the drive's descriptor, and the scan of pen drives.
#include "devicehub/DownloadList.h"
#include "devicehub/RemovableDrives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Stands for an absent file in both directions: Put creates nothing for it and Get returns it,
// which keeps "no file" apart from an empty file.
const char* const kMissing = "<missing>";

// Gives each test a fresh temporary folder that the hub code sees as drive E through
// TAVELO_TEST_DRIVES.
class DownloadListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/list-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable buffer with a closing
        // zero.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        m_drive = name.data();
        ASSERT_EQ(mkdir((m_drive + "/Info").c_str(), 0755), 0);
        ASSERT_EQ(setenv("TAVELO_TEST_DRIVES", ("E=" + m_drive).c_str(), 1), 0);
    }
    void TearDown() override { unsetenv("TAVELO_TEST_DRIVES"); }

    std::string ListPath() const { return m_drive + "/Info/ZAVDownloadList.dat"; }
    void Put(const std::string& content) const
    {
        // Removing the old file first keeps one table row from leaking into the next, and makes
        // kMissing mean that no file exists.
        unlink(ListPath().c_str());
        // The temporary stream closes at the end of the statement, so the content is written out
        // before the code under test reads it.
        if (content != kMissing)
            std::ofstream(ListPath(), std::ios::binary) << content;
    }
    std::string Get() const
    {
        std::ifstream file(ListPath(), std::ios::binary);
        if (!file)
            return kMissing;
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string m_drive;
};

// Valid list lines: ten digits, a comma, a blank and two digits.
const std::string A = "0000000001, 01", B = "0000000002, 02", C = "1234567890, 99";

} // namespace

TEST_F(DownloadListTest, ReadingTable)
{
    struct Case {
        const char* name;
        std::string file;
        int count;
        std::vector<std::string> lines;
        std::string after; // the file afterwards
    };
    // The file is rewritten when every line is valid and the result differs, as when A LF B
    // becomes A CR LF B CR LF. One empty or odd line keeps the file byte for byte, though the
    // returned lines still drop repeats: A, A, "abc, 01" gives just A. Of the two invalid lines,
    // the first has too many digits and the second lacks the blank.
    const Case cases[] = {
        {"repeats are written once", A + "\r\n" + A + "\r\n" + B + "\r\n", 2, {A, B}, A + "\r\n" + B + "\r\n"},
        {"LF line ends become CR LF", A + "\n" + B, 2, {A, B}, A + "\r\n" + B + "\r\n"},
        {"an unchanged list stays", A + "\r\n", 1, {A}, A + "\r\n"},
        {"an empty line keeps the file", A + "\r\n\r\n" + B + "\r\n", 2, {A, B}, A + "\r\n\r\n" + B + "\r\n"},
        {"a line of another form keeps the file",
         A + "\r\n" + A + "\r\nabc, 01\r\n",
         1,
         {A},
         A + "\r\n" + A + "\r\nabc, 01\r\n"},
        {"only invalid lines",
         "000000000100000000001, 01\r\n0000000001,01\r\n",
         0,
         {},
         "000000000100000000001, 01\r\n0000000001,01\r\n"},
        {"an empty list is removed", "", 0, {}, kMissing},
        {"a missing list stays missing", kMissing, 0, {}, kMissing},
    };
    for (const Case& c : cases) {
        Put(c.file);
        // The old entry must vanish even when nothing is read, so the output is replaced and not
        // appended to.
        std::vector<std::string> lines = {"left over"};
        EXPECT_EQ(devicehub::ReadDownloadList('E', &lines), c.count) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(Get(), c.after) << c.name;
    }
}

TEST_F(DownloadListTest, RemovingTable)
{
    struct Case {
        const char* name;
        std::string file;
        std::string line;
        int result;
        std::string after;
    };
    // A successful removal drops every copy of the line and writes valid lines with CR LF, so A,
    // B, A with LF ends becomes B CR LF. Lines of other forms stay in place but cannot be removed
    // themselves. The result -9 leaves a non-empty file unchanged, while a list that was already
    // empty disappears. Removing the last line leaves an empty file behind.
    const Case cases[] = {
        {"the middle line", A + "\r\n" + B + "\r\n" + C + "\r\n", B, 0, A + "\r\n" + C + "\r\n"},
        {"repeats go with it", A + "\n" + B + "\n" + A + "\n", A, 0, B + "\r\n"},
        {"the only line leaves an empty file", A + "\r\n", A, 0, ""},
        {"other forms stay where they were", A + "\r\nabc\r\n" + B + "\r\n", A, 0, "abc\r\n" + B + "\r\n"},
        {"no such line", A + "\r\n", B, -9, A + "\r\n"},
        {"an invalid line cannot be removed", A + "\r\nabc\r\n", "abc", -9, A + "\r\nabc\r\n"},
        {"an empty list", "", A, -9, kMissing},
        {"no list", kMissing, A, -9, kMissing},
    };
    for (const Case& c : cases) {
        Put(c.file);
        EXPECT_EQ(devicehub::RemoveDownloadListLine('E', c.line), c.result) << c.name;
        EXPECT_EQ(Get(), c.after) << c.name;
    }
    // The emptied list is removed by the next read.
    Put(A + "\r\n");
    ASSERT_EQ(devicehub::RemoveDownloadListLine('E', A), 0);
    std::vector<std::string> lines;
    EXPECT_EQ(devicehub::ReadDownloadList('E', &lines), 0);
    EXPECT_EQ(Get(), kMissing);
}

TEST_F(DownloadListTest, NonRegularListIsNotTouched)
{
    // Opening a FIFO for reading normally blocks until a writer appears, so code that opened the
    // list without checking its type would hang here.
    ASSERT_EQ(mkfifo(ListPath().c_str(), 0600), 0);
    std::vector<std::string> lines;
    EXPECT_EQ(devicehub::ReadDownloadList('E', &lines), 0);
    struct stat st {
    };
    // lstat examines the entry itself, which shows that the FIFO was neither deleted nor replaced
    // by a regular file.
    ASSERT_EQ(lstat(ListPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(devicehub::RemoveDownloadListLine('E', A), -9);
}

TEST_F(DownloadListTest, DescriptorSerial)
{
    struct Case {
        const char* name;
        std::string descriptor;
        bool found;
        std::string serial;
    };
    // The serial starts sixteen characters after the start of the key (ten for "device sn:" and
    // six blanks) and takes up to thirteen characters, line ends included. "ABC" therefore brings
    // CR, LF and "x" along, and fifteen characters in all count as not found. The zero-byte
    // literal is split because \0 followed by 23 would be read as one octal escape.
    const Case cases[] = {
        {"six blanks after the key", "model:          X\r\ndevice sn:      ZAV0123456789\r\n", true, "ZAV0123456789"},
        {"only the first key counts", "device sn:      AAAAAAAAAAAAA\r\ndevice sn:      BBBBBBBBBBBBB\r\n", true,
         "AAAAAAAAAAAAA"},
        {"a short serial takes what follows", "device sn:      ABC\r\nx", true, "ABC\r\nx"},
        {"sixteen characters from the key hold an empty serial", "device sn:      ", true, ""},
        {"fewer than sixteen", "device sn:     ", false, ""},
        {"no key", "device id:      ZAV0123456789\r\n", false, ""},
        {"a zero byte ends it",
         std::string("device sn:      ZAV01\0"
                     "23456789",
                     29),
         true, "ZAV01"},
        {"no descriptor", kMissing, false, ""},
    };
    const std::string path = m_drive + "/Info/ZAVDeviceDesc.ini";
    for (const Case& c : cases) {
        unlink(path.c_str());
        if (c.descriptor != kMissing)
            std::ofstream(path, std::ios::binary) << c.descriptor;
        // Shows that the output is cleared when no serial is found.
        std::string serial = "left over";
        EXPECT_EQ(devicehub::ReadDescriptorSerial('E', &serial), c.found) << c.name;
        EXPECT_EQ(serial, c.serial) << c.name;
    }
}

TEST(PenDriveScan, PenDrivesFromCInLetterOrder)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/scan-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    const std::string root = name.data();
    struct Drive {
        char letter;
        const char* descriptor;
    };
    // A and B have valid serials but lie before C, where the scan starts. G is listed ahead of E
    // to show that results follow the letters and not the setting, and F has a descriptor without
    // the serial key.
    const Drive drives[] = {{'A', "device sn:      AAAAAAAAAAAAA"},
                            {'B', "device sn:      BBBBBBBBBBBBB"},
                            {'G', "device sn:      GGGGGGGGGGGGG"},
                            {'E', "device sn:      EEEEEEEEEEEEE"},
                            {'F', "model:          no serial here"}};
    std::string setting;
    for (const Drive& drive : drives) {
        const std::string folder = root + "/" + drive.letter;
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((folder + "/Info").c_str(), 0755), 0);
        std::ofstream(folder + "/Info/ZAVDeviceDesc.ini", std::ios::binary) << drive.descriptor;
        setting += std::string(1, drive.letter) + "=" + folder + ";";
    }
    // H names a folder that does not exist, which the scan must pass over.
    setting += "H=" + root + "/absent";
    ASSERT_EQ(setenv("TAVELO_TEST_DRIVES", setting.c_str(), 1), 0);
    // The existing text must survive, because the scan appends one serial per line. Its return
    // value counts the two drives found, not the lines in the string.
    std::string list = "x\n";
    EXPECT_EQ(devicehub::ScanRemovableDrives(&list), 2);
    EXPECT_EQ(list, "x\nEEEEEEEEEEEEE\nGGGGGGGGGGGGG\n");
    const std::map<char, std::string> expected = {{'E', "EEEEEEEEEEEEE"}, {'G', "GGGGGGGGGGGGG"}};
    EXPECT_EQ(devicehub::DriveMap(), expected);
    // Every scan starts from scratch.
    ASSERT_EQ(setenv("TAVELO_TEST_DRIVES", ("E=" + root + "/absent").c_str(), 1), 0);
    // A null list is allowed; the drive map is still rebuilt, and here it ends up empty.
    EXPECT_EQ(devicehub::ScanRemovableDrives(nullptr), 0);
    EXPECT_TRUE(devicehub::DriveMap().empty());
    unsetenv("TAVELO_TEST_DRIVES");
}
