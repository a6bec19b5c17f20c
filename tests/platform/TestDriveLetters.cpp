// Drive letters of removable mounts, the test-drive override, drive paths and the eject retry.
#include "platform/DriveEject.h"
#include "platform/DriveLetters.h"
#include "platform/Paths.h"
#include "platform/TScsiPassThrough.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Returns an empty string when mkdtemp fails, so callers check for that before they build paths on
// it; otherwise their folders would land directly under "/".
std::string TempRoot()
{
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root ? root : "/tmp") + "/drives-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer that ends in a
    // zero byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

void MakeDirs(const std::string& path)
{
    // Makes the parents one level at a time. The search starts at 1 to skip the leading slash:
    // "/a/b/c" gives "/a" and "/a/b" here, and the call after the loop makes "/a/b/c". Results of
    // mkdir are ignored, so folders that already exist do no harm.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

void WriteFile(const std::string& path, const std::string& text)
{
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the next step reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// A small sysfs: a USB stick that says it is fixed, an internal disk, a loop device, a card
// reader slot with removable media and a CD drive.
class FakeSysfs : public testing::Test
{
protected:
    void SetUp() override
    {
        m_root = TempRoot();
        ASSERT_FALSE(m_root.empty());
        // The stick reports 0 for removable just as the internal disk below does, so only its
        // place in the device tree, under usb1 instead of ata1, can tell the two apart.
        AddBlock("8:17", "devices/pci0000:00/usb1/1-1/host6/target6:0:0/6:0:0:0/block/sdb/sdb1", true, "0");
        AddBlock("8:1", "devices/pci0000:00/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1", true, "0");
        AddBlock("7:0", "devices/virtual/block/loop0", false, "0");
        AddBlock("179:1", "devices/platform/mmc0/mmc_host/mmc0/block/mmcblk0/mmcblk0p1", true, "1");
        AddBlock("11:0", "devices/pci0000:00/ata2/host1/target1:0:0/1:0:0:0/block/sr0", false, "1");
    }

    // Lays a device out as sysfs does: dev/block/<major:minor> links to the node, a partition has
    // a "partition" file, and "removable" belongs to the whole disk, one folder above a partition.
    void AddBlock(const std::string& device, const std::string& path, bool partition, const std::string& removable)
    {
        const std::string node = m_root + "/" + path;
        MakeDirs(node);
        // For .../block/sdb/sdb1 the cut at the last slash gives .../block/sdb; a node that is
        // itself a disk, such as loop0, stays as it is.
        const std::string disk = partition ? node.substr(0, node.find_last_of('/')) : node;
        if (partition)
            WriteFile(node + "/partition", "1\n");
        WriteFile(disk + "/removable", removable + "\n");
        MakeDirs(m_root + "/dev/block");
        // A failed ASSERT leaves only this helper, but googletest then skips the test body because
        // SetUp recorded a fatal failure.
        ASSERT_EQ(symlink(node.c_str(), (m_root + "/dev/block/" + device).c_str()), 0);
    }

    std::string m_root;
};

// Builds one line in the format of /proc/self/mountinfo. The number of optional fields such as
// "shared:7" varies there, so the file system type and source are found after the lone "-", not at
// a fixed column.
std::string MountLine(int id, const std::string& device, const std::string& root, const std::string& point,
                      const std::string& source)
{
    return std::to_string(id) + " 1 " + device + " " + root + " " + point + " rw,nosuid shared:7 - vfat " + source
           + " rw\n";
}

} // namespace

TEST_F(FakeSysfs, RemovableMountsAreTheUsbAndRemovableMediaOnes)
{
    const std::string mountInfo = MountLine(20, "8:1", "/", "/", "/dev/sda1")
                                  + MountLine(21, "8:17", "/", "/media/user/PEN\\040DRIVE", "/dev/sdb1")
                                  + MountLine(22, "8:17", "/", "/mnt/again", "/dev/sdb1")
                                  + MountLine(23, "7:0", "/", "/snap/core", "/dev/loop0")
                                  + MountLine(24, "179:1", "/sub", "/mnt/bound", "/dev/mmcblk0p1")
                                  + MountLine(25, "179:1", "/", "/media/card", "/dev/mmcblk0p1")
                                  + MountLine(26, "11:0", "/", "/media/cdrom", "/dev/sr0")
                                  + MountLine(27, "0:52", "/", "/run/user", "tmpfs") + "garbage line\n"
                                  + "28 1 8:17 / /x rw - vfat\n";
    const std::vector<platform::TRemovableMount> mounts = platform::ParseRemovableMounts(mountInfo, m_root);
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].device, "8:17");
    // Mountinfo writes a space as the octal escape \040 (4 * 8 = 32), and the parser turns it
    // back.
    EXPECT_EQ(mounts[0].mountPoint, "/media/user/PEN DRIVE");
    EXPECT_EQ(mounts[0].source, "/dev/sdb1");
    EXPECT_EQ(mounts[1].mountPoint, "/media/card");
    EXPECT_EQ(mounts[2].mountPoint, "/media/cdrom");
}

TEST_F(FakeSysfs, WholeDiskNodeOfPartitionAndDisk)
{
    // A partition leads to its parent disk, while sr0 has no partition file and is its own disk.
    // An unknown number, or text that is no plain major:minor pair, gives an empty string.
    EXPECT_EQ(platform::WholeDiskNode("8:17", m_root), "/dev/sdb");
    EXPECT_EQ(platform::WholeDiskNode("11:0", m_root), "/dev/sr0");
    EXPECT_EQ(platform::WholeDiskNode("9:9", m_root), "");
    EXPECT_EQ(platform::WholeDiskNode("../8:17", m_root), "");
}

TEST(DriveLetters, LettersStayWithTheirMountsAcrossScans)
{
    using platform::TRemovableMount;
    const TRemovableMount a{"8:17", "/dev/sdb1", "/media/a b"}, b{"8:33", "/dev/sdc1", "/media/b"},
        c{"8:49", "/dev/sdd1", "/media/c"};
    std::vector<platform::TDrive> drives;
    // The returned table is the only memory between scans: each call gets the previous text and
    // hands back the next one. With an empty table the letters start at C and follow the order of
    // the mounts.
    std::string table = platform::AssignDriveLetters("", {a, b}, &drives);
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[0].root, "/media/a b");
    EXPECT_EQ(drives[1].letter, 'D');

    // a goes, c comes: b keeps D, c takes the freed C; a coming back takes the next free letter.
    table = platform::AssignDriveLetters(table, {b, c}, &drives);
    // The result is ordered by letter, not by mount: c was passed after b but comes first, since
    // it has C.
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[0].device, "8:49");
    EXPECT_EQ(drives[1].letter, 'D');
    EXPECT_EQ(drives[1].device, "8:33");
    table = platform::AssignDriveLetters(table, {a, b, c}, &drives);
    // a lost its entry when it was missing from the scan before, so its old C gives it no claim
    // now that c holds it.
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[2].letter, 'E');
    EXPECT_EQ(drives[2].root, "/media/a b");
    // Scanning the same mounts again must return the same text, so the table does not drift from
    // scan to scan.
    EXPECT_EQ(platform::AssignDriveLetters(table, {a, b, c}, &drives), table);

    // Broken or foreign lines in the shared file are ignored; a letter is never given twice.
    table = platform::AssignDriveLetters("Q\t8:17\t/media/a\\040b\nB\t8:33\t/media/b\nxx\nQ\t8:49\t/media/c\n",
                                         {a, b, c}, &drives);
    // The first line is good, so a keeps Q. B lies below the first letter handed out, "xx" has no
    // fields, and the second Q is already taken. That leaves b and c without an entry, and they
    // get C and D in mount order.
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[0].device, "8:33");
    EXPECT_EQ(drives[1].letter, 'D');
    EXPECT_EQ(drives[2].letter, 'Q');
    EXPECT_EQ(drives[2].device, "8:17");
}

// The shared table is replaced whole under a lock file of its own: one who opened the old table
// still reads all of it, never a truncated or half-written one.
TEST(DriveLetters, SharedTableIsReplacedNotRewrittenInPlace)
{
    using platform::TRemovableMount;
    const TRemovableMount a{"8:17", "/dev/sdb1", "/media/a"}, b{"8:33", "/dev/sdc1", "/media/b"};
    const std::string folder = platform::PrivateRuntimeDir();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/drive-letters";
    std::vector<platform::TDrive> drives = platform::AssignSharedDriveLetters({a});
    ASSERT_EQ(drives.size(), 1u);
    // This stream stays open across the second call and is read only afterwards. It keeps hold of
    // the old file even when the name moves to a new one; a rewrite in place would show up here as
    // a second line for b.
    std::ifstream before(path, std::ios::binary);
    ASSERT_TRUE(before.is_open());
    drives = platform::AssignSharedDriveLetters({a, b});
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[1].letter, 'D');
    const std::string old((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    // A table line is the letter, the device number and the mount point, divided by tabs; the
    // source is not stored.
    EXPECT_EQ(old, "C\t8:17\t/media/a\n");
    struct stat st {
    };
    EXPECT_EQ(stat((folder + "/drive-letters.lock").c_str(), &st), 0);
    // The mask keeps the permission bits alone. Lock file and table are both readable and writable
    // by their owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DriveLetters, MoreMountsThanLettersLeaveTheRestWithout)
{
    std::vector<platform::TRemovableMount> mounts;
    for (int i = 0; i < 30; ++i)
        mounts.push_back({"8:" + std::to_string(i), "/dev/x", "/media/" + std::to_string(i)});
    std::vector<platform::TDrive> drives;
    platform::AssignDriveLetters("", mounts, &drives);
    // C to Z makes 24 letters, so mounts 0 to 23 get one and the last root is /media/23. Mounts 24
    // to 29 are left out of the result and no letter is reused.
    ASSERT_EQ(drives.size(), 24u);
    EXPECT_EQ(drives.front().letter, 'C');
    EXPECT_EQ(drives.back().letter, 'Z');
    EXPECT_EQ(drives.back().root, "/media/23");
}

TEST(DriveLetters, TestDriveSettingIsParsed)
{
    // Three of the entries survive. F loses its trailing slash and "e" becomes E; X has a relative
    // path, the second E comes too late, 1 is no letter, one entry is empty and G has no path. A
    // is allowed here although letters for real mounts start at C.
    const std::vector<platform::TDrive> drives = platform::ParseTestDrives(
        "F=/tmp/f/;e=/tmp/e;X=relative;E=/tmp/again;1=/tmp/one;;A=/tmp/a;G=");
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].letter, 'A');
    EXPECT_EQ(drives[1].letter, 'E');
    EXPECT_EQ(drives[1].root, "/tmp/e");
    EXPECT_EQ(drives[2].letter, 'F');
    EXPECT_EQ(drives[2].root, "/tmp/f");
    EXPECT_TRUE(drives[2].source.empty());
}

TEST(DriveLetters, TestDrivesArePresentWhileTheirFoldersExistAndResolvePaths)
{
    const std::string root = TempRoot();
    ASSERT_FALSE(root.empty());
    const std::string setting = "E=" + root + "/penE;F=" + root + "/penF";
    ASSERT_EQ(setenv("TAVELO_TEST_DRIVES", setting.c_str(), 1), 0);
    // The override is on as soon as the variable names drives, even while none of their folders
    // exist. The list must then be empty instead of falling back to the real mounts.
    EXPECT_TRUE(platform::DrivesOverridden());
    EXPECT_TRUE(platform::RemovableDrives().empty());
    MakeDirs(root + "/penF");
    // Folders are looked up at each call, so F appears without setting the variable again. E stays
    // absent because its path is a plain file.
    WriteFile(root + "/penE", "a file is no drive");
    std::vector<platform::TDrive> drives = platform::RemovableDrives();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].letter, 'F');
    EXPECT_EQ(platform::DriveRoot('f'), root + "/penF");
    EXPECT_EQ(platform::DriveRoot('E'), "");

    struct Case {
        const char* path;
        std::string resolved;
    };
    // Drive letters match in either case and both slash kinds separate parts. "F:\Info\\x/./y.dat"
    // loses its empty and "." parts and becomes <root>/penF/Info/x/y.dat. The paths with ".."
    // resolve to nothing, as do absent drives and texts that do not start with a letter and a
    // colon.
    const Case cases[] = {
        {"F:", root + "/penF"},
        {"F:\\", root + "/penF"},
        {"f:/Info/ZAVDeviceDesc.ini", root + "/penF/Info/ZAVDeviceDesc.ini"},
        {"F:\\Info\\\\x/./y.dat", root + "/penF/Info/x/y.dat"},
        {"F:/Info/../../etc/passwd", ""},
        {"F:..", ""},
        {"E:/x", ""},
        {"Q:/x", ""},
        {"F", ""},
        {"1:/x", ""},
        {"/F:/x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ResolveDrivePath(c.path), c.resolved) << c.path;
    // The environment belongs to the whole process, so a setting left behind would reach the tests
    // that run later.
    unsetenv("TAVELO_TEST_DRIVES");
}

TEST(DriveEject, UnmountRetriesOnlyWhileBusy)
{
    struct Case {
        std::vector<int> results;
        bool ok;
        int calls;
    };
    // Only EBUSY earns another try: EBUSY then EINVAL stops after two calls. The last row holds 25
    // results for a limit of 20, so a loop that runs a little too long shows as a wrong count and
    // not as a read past the end.
    const Case cases[] = {
        {{0}, true, 1},
        {{EBUSY, EBUSY, 0}, true, 3},
        {{EPERM}, false, 1},
        {{EBUSY, EINVAL}, false, 2},
        {std::vector<int>(25, EBUSY), false, 20},
    };
    for (const Case& c : cases) {
        int calls = 0;
        const bool ok = platform::RetryWhileBusy([&] { return c.results[static_cast<std::size_t>(calls++)]; }, 20,
                                                 std::chrono::milliseconds(0));
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(calls, c.calls);
    }
}

// Without root umount2 is refused; udisks2 unmounts then, with the same retries while busy.
TEST(DriveEject, RefusedUnmountGoesThroughTheService)
{
    struct Case {
        const char* name;
        std::vector<int> direct;
        std::vector<int> service;
        bool ok;
        bool byService;
        int directCalls;
        int serviceCalls;
    };
    // EPERM from the direct call passes the work to the service, while EINVAL ends it at once.
    // Rows with an empty service list have no result to give, so the service must not be called
    // there. byService tells who was asked last, not who succeeded, and is therefore true in the
    // failing service rows too.
    const Case cases[] = {
        {"root unmounts", {0}, {}, true, false, 1, 0},
        {"refused, the service unmounts", {EPERM}, {0}, true, true, 1, 1},
        {"refused, the service waits while busy", {EPERM}, {EBUSY, EBUSY, 0}, true, true, 1, 3},
        {"refused, the service refuses too", {EPERM}, {EACCES}, false, true, 1, 1},
        {"refused, busy until the retries end", {EPERM}, std::vector<int>(25, EBUSY), false, true, 1, 20},
        {"another failure is no refusal", {EINVAL}, {}, false, false, 1, 0},
    };
    for (const Case& c : cases) {
        int directCalls = 0, serviceCalls = 0;
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // the check.
        bool byService = !c.byService;
        const bool ok = platform::UnmountDrive([&] { return c.direct[static_cast<std::size_t>(directCalls++)]; },
                                               [&] { return c.service[static_cast<std::size_t>(serviceCalls++)]; }, 20,
                                               std::chrono::milliseconds(0), &byService);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(byService, c.byService) << c.name;
        EXPECT_EQ(directCalls, c.directCalls) << c.name;
        EXPECT_EQ(serviceCalls, c.serviceCalls) << c.name;
    }
}
