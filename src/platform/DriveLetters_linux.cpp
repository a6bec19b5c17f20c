/*
 * Gives letters to mounted removable drives and turns "X:/..." paths into real ones.
 * RemovableDrives is the source for the lookups: it uses the test setting if there is one, and
 * otherwise reads the mount table, keeps the removable mounts and matches them with the letter
 * table shared between processes. FindRemovableDrive, DriveRoot and ResolveDrivePath go through it
 * again on each call, so their answers follow the mounts of that moment at the price of reading
 * the files each time. The state shared between processes is the table file, read and replaced
 * under its lock.
 */
#include "platform/DriveLetters.h"

#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/SysfsFiles.h"
#include "platform/TLockFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr char kFirstLetter = 'C';
constexpr char kLastLetter = 'Z';
constexpr std::size_t kMaxTableSize = 65536;
constexpr std::size_t kMaxMountInfoSize = 4194304;

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The mount table writes blanks, tabs, line feeds and backslashes as "\" and three octal digits.
std::string UnescapeOctal(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Three characters must follow the backslash; otherwise it is copied as it stands.
        // "a\040b" becomes "a b", with i moved past the digits here and past the backslash by the
        // loop.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(static_cast<char>(std::strtol(digits.c_str(), nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// The table file escapes its fields the same way, so a field never holds a separator.
std::string EscapeTableField(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // The backslash is escaped as well, so a folder whose name really contains "\040" is
        // stored as "\134040" and comes back unchanged.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", static_cast<unsigned char>(c));
            out += escaped;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// The non-empty words of a line.
std::vector<std::string> SplitWords(const std::string& line, char separator)
{
    std::vector<std::string> words;
    std::string word;
    std::istringstream in(line);
    while (std::getline(in, word, separator)) {
        // Dropping empty words shifts the later ones forward, so callers check the word count
        // before they index.
        if (!word.empty())
            words.push_back(word);
    }
    return words;
}

// A block device counts as removable on a USB bus, or when its disk says its media are removable.
bool IsRemovableDevice(const std::string& device, const std::string& sysRoot)
{
    const std::string disk = WholeDiskFolder(device, sysRoot);
    if (disk.empty())
        return false;
    // The bus is tested first because many USB disks report 0 in "removable" though the whole disk
    // can be unplugged.
    if (disk.find("/usb") != std::string::npos)
        return true;
    return FirstLineOf(disk + "/removable") == "1";
}

// A whole file, or nothing when it is larger than maxSize.
std::string ReadBounded(const std::string& path, std::size_t maxSize)
{
    std::ifstream file(path, std::ios::binary);
    std::string text;
    char buffer[8192];
    // Read in chunks because files under /proc report a size of 0. The loop ends once the limit is
    // passed, so at most maxSize plus one buffer is held.
    while (file && text.size() <= maxSize) {
        file.read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the stream's fail state, but gcount still
        // tells how many bytes arrived.
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
    }
    // Text over the limit is dropped whole, as a cut could leave half a line that parses as a
    // wrong mount point.
    return text.size() > maxSize ? std::string() : text;
}

// One line of the letter table, with the mount point already unescaped so that it compares
// directly with TRemovableMount.
struct TTableEntry {
    char letter;
    std::string device;
    std::string mountPoint;
};

// Lines of letter, device and escaped mount point, separated by tabs; anything else is skipped.
std::vector<TTableEntry> ParseTable(const std::string& table)
{
    std::vector<TTableEntry> entries;
    std::istringstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = SplitWords(line, '\t');
        // Lower case letters are refused too. A letter that occurs on two lines passes here;
        // AssignDriveLetters makes sure it is given once.
        if (fields.size() != 3 || fields[0].size() != 1 || fields[0][0] < kFirstLetter || fields[0][0] > kLastLetter)
            continue;
        entries.push_back(TTableEntry{fields[0][0], fields[1], UnescapeOctal(fields[2])});
    }
    return entries;
}

// A test drive folder that something is mounted on is that mount (a loop-mounted image in the
// eject tests): its source and device come from the mount table.
void TakeMountOf(const std::string& mountInfo, TDrive* drive)
{
    std::istringstream in(mountInfo);
    std::string line;
    // The loop runs to the end on purpose: if several mounts share the folder, the last one listed
    // wins.
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = SplitWords(line, ' ');
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        // At least two fields must follow the dash, the file system type and the source, since the
        // source is read from dash + 2.
        if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 3
            || UnescapeOctal(fields[4]) != drive->root)
            continue;
        drive->device = fields[2];
        drive->source = *(dash + 2);
    }
}

std::vector<TDrive> PresentTestDrives(const std::string& setting)
{
    std::vector<TDrive> present;
    std::string mountInfo;
    for (TDrive drive : ParseTestDrives(setting)) {
        struct stat st {
        };
        if (stat(drive.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        struct stat parent {
        };
        // Only a folder on another device than its parent can be a mount point.
        if (stat((drive.root + "/..").c_str(), &parent) == 0 && parent.st_dev != st.st_dev) {
            // Read only when the first mount point turns up, then reused for the drives after it.
            if (mountInfo.empty())
                mountInfo = ReadBounded(MountTablePath(), kMaxMountInfoSize);
            TakeMountOf(mountInfo, &drive);
        }
        present.push_back(drive);
    }
    return present;
}

// The parts of the path after "X:", with "\" as "/", empty and "." parts dropped; false on "..".
bool SplitDriveRest(const std::string& rest, std::vector<std::string>* parts)
{
    std::string normal = rest;
    std::replace(normal.begin(), normal.end(), '\\', '/');
    for (const std::string& part : SplitWords(normal, '/')) {
        if (part.empty() || part == ".")
            continue;
        // Refused even where the path would stay inside the drive, as in "E:/a/../b". Parts
        // collected before it remain in *parts, so the caller must drop them on false.
        if (part == "..")
            return false;
        parts->push_back(part);
    }
    return true;
}

} // namespace

std::vector<TRemovableMount> ParseRemovableMounts(const std::string& mountInfo, const std::string& sysRoot)
{
    std::vector<TRemovableMount> mounts;
    std::set<std::string> seen;
    std::istringstream in(mountInfo);
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const std::vector<std::string> fields = SplitWords(line, ' ');
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        // The number of optional fields varies, so the source is found from the dash. In "36 35
        // 8:17 / /media/pen rw shared:1 - vfat /dev/sdb1 rw" the dash is field 7 and the source
        // field 9; the six fixed fields before it put the dash at 6 or later.
        if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 3 || dash - fields.begin() < 6)
            continue;
        const std::string& device = fields[2];
        const std::string& source = *(dash + 2);
        // A root other than "/" is a bind mount or a part of a file system. The sysfs lookup comes
        // last because it is the costly test and is not needed for devices already listed.
        if (fields[3] != "/" || source.compare(0, 5, "/dev/") != 0 || seen.count(device) != 0
            || !IsRemovableDevice(device, sysRoot))
            continue;
        seen.insert(device);
        mounts.push_back(TRemovableMount{device, source, UnescapeOctal(fields[4])});
    }
    return mounts;
}

std::vector<TDrive> ParseTestDrives(const std::string& setting)
{
    std::vector<TDrive> drives;
    for (const std::string& entry : SplitWords(setting, ';')) {
        if (entry.size() < 3 || !IsLetter(entry[0]) || entry[1] != '=' || entry[2] != '/')
            continue;
        const char letter = Upper(entry[0]);
        if (std::find_if(drives.begin(), drives.end(), [letter](const TDrive& d) { return d.letter == letter; })
            != drives.end())
            continue;
        std::string root = entry.substr(2);
        // The mount table writes mount points without a trailing slash, so TakeMountOf would not
        // match "/tmp/penE/". A root of just "/" is kept.
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        TDrive drive;
        drive.letter = letter;
        drive.root = root;
        drives.push_back(drive);
    }
    std::sort(drives.begin(), drives.end(), [](const TDrive& a, const TDrive& b) { return a.letter < b.letter; });
    return drives;
}

std::vector<TDrive> AssignSharedDriveLetters(const std::vector<TRemovableMount>& mounts)
{
    std::vector<TDrive> drives;
    const std::string folder = PrivateRuntimeDir();
    // Has to live until the end of the function: reading, assigning and writing form one step, or
    // two processes could give the same letter to different mounts.
    const TLockFile lock(folder.empty() ? std::string() : folder + "/drive-letters.lock");
    // These letters are not stored, so a mount may get another one on the next call when other
    // mounts have come or gone.
    if (!lock.IsLocked()) {
        AssignDriveLetters(std::string(), mounts, &drives);
        return drives;
    }
    // Replaced whole through a renamed temporary: a crash mid-write leaves the old table.
    const std::string path = folder + "/drive-letters";
    std::string table;
    // If the read fails, the table counts as empty and the letters are given afresh.
    if (!ReadPrivateFile(path, &table, kMaxTableSize))
        table.clear();
    const std::string updated = AssignDriveLetters(table, mounts, &drives);
    // An unchanged table is not written again. If a changed one cannot be stored, no drives are
    // reported, since other processes could not learn the new letters.
    if (updated != table && !WritePrivateFile(path, updated))
        drives.clear();
    return drives;
}

std::string AssignDriveLetters(const std::string& table, const std::vector<TRemovableMount>& mounts,
                               std::vector<TDrive>* drives)
{
    std::vector<char> letters(mounts.size(), 0);
    std::set<char> used;
    // Stored letters are all settled before new ones are given. With D stored for 8:17 and mounts
    // 8:33 (new) and 8:17, the second keeps D and the first then takes C. A stored letter whose
    // mount is gone matches nothing and becomes free.
    for (const TTableEntry& entry : ParseTable(table)) {
        for (std::size_t i = 0; i < mounts.size(); ++i) {
            if (letters[i] == 0 && used.count(entry.letter) == 0 && mounts[i].device == entry.device
                && mounts[i].mountPoint == entry.mountPoint) {
                letters[i] = entry.letter;
                used.insert(entry.letter);
            }
        }
    }
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        // Stops as soon as the mount has a letter. insert reports true only for a letter not used
        // so far; past Z the entry stays 0 and is left out below.
        for (char c = kFirstLetter; letters[i] == 0 && c <= kLastLetter; ++c) {
            if (used.insert(c).second)
                letters[i] = c;
        }
    }
    drives->clear();
    std::string updated;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        if (letters[i] == 0)
            continue;
        drives->push_back(TDrive{letters[i], mounts[i].mountPoint, mounts[i].source, mounts[i].device});
        // The new table holds only the present mounts, so entries of removed drives disappear.
        // Lines follow the order of mounts, not of letters, so a changed order alone also makes
        // the text differ.
        updated += std::string(1, letters[i]) + "\t" + mounts[i].device + "\t" + EscapeTableField(mounts[i].mountPoint)
                   + "\n";
    }
    std::sort(drives->begin(), drives->end(), [](const TDrive& a, const TDrive& b) { return a.letter < b.letter; });
    return updated;
}

std::vector<TDrive> RemovableDrives()
{
    if (const char* setting = std::getenv("TAVELO_TEST_DRIVES"))
        return PresentTestDrives(setting);
    return AssignSharedDriveLetters(ParseRemovableMounts(ReadBounded(MountTablePath(), kMaxMountInfoSize), "/sys"));
}

bool FindRemovableDrive(char letter, TDrive* drive)
{
    // Drives carry upper case letters from both sources, so only the wanted letter needs
    // converting.
    const char wanted = Upper(letter);
    for (const TDrive& candidate : RemovableDrives()) {
        if (candidate.letter == wanted) {
            *drive = candidate;
            return true;
        }
    }
    return false;
}

bool DrivesOverridden()
{
    return std::getenv("TAVELO_TEST_DRIVES") != nullptr;
}

std::string DriveRoot(char letter)
{
    TDrive drive;
    return FindRemovableDrive(letter, &drive) ? drive.root : std::string();
}

std::string MountTablePath()
{
    return "/proc/self/mountinfo";
}

std::string ResolveDrivePath(const std::string& drivePath)
{
    std::vector<std::string> parts;
    TDrive drive;
    // The checks on the text come first; the drive lookup is last because it may read the mount
    // table and take the lock.
    if (drivePath.size() < 2 || !IsLetter(drivePath[0]) || drivePath[1] != ':'
        || !SplitDriveRest(drivePath.substr(2), &parts) || !FindRemovableDrive(drivePath[0], &drive))
        return std::string();
    std::string resolved = drive.root;
    // The test avoids a doubled slash when the root is "/". With E on "/media/pen",
    // "e:\Info\x.dat" becomes "/media/pen/Info/x.dat", and "E:" alone gives the root itself.
    for (const std::string& part : parts)
        resolved += (!resolved.empty() && resolved.back() == '/' ? "" : "/") + part;
    return resolved;
}

} // namespace platform
