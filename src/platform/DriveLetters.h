#pragma once

#include <string>
#include <vector>

// Drive letters for removable drives, shared by devicehub and the main program. Removable mounts
// (the mount table, with sysfs "removable" or a USB bus) get the letters C to Z; the table lives
// in "drive-letters" of the private runtime folder, taken under a lock, so a mount keeps its letter
// while it stays mounted and every process of the user sees the same one. Every "X:/..." path is
// resolved through it before it touches the file system.
namespace platform {

// One removable drive: its letter, the folder it is mounted on, the mounted device node and the
// block device's "major:minor" (both empty for test drives).
struct TDrive {
    char letter = 0;
    std::string root;
    std::string source;
    std::string device;
};

// The removable drives present now, in letter order. With TAVELO_TEST_DRIVES set
// ("E=/tmp/penE;F=/tmp/penF") these are its drives whose folders exist, and nothing else; a folder
// that is a mount point carries that mount's source and device.
std::vector<TDrive> RemovableDrives();
// The drive of a letter (either case); false when no such drive is present.
bool FindRemovableDrive(char letter, TDrive* drive);
// The folder of a letter (either case); empty when no such drive is present.
std::string DriveRoot(char letter);
// True when TAVELO_TEST_DRIVES is set: drives then come and go with their folders, which no mount
// notification reports, so watchers rescan.
bool DrivesOverridden();
// The table to poll() for POLLPRI: it changes whenever a mount comes or goes.
std::string MountTablePath();

// A mounted removable device as the mount table shows it.
struct TRemovableMount {
    std::string device;
    std::string source;
    std::string mountPoint;
};

// The removable mounts of a mount table (the text of /proc/self/mountinfo): whole file systems
// mounted from a "/dev/" node whose block device (looked up under sysRoot, normally "/sys") sits
// on a USB bus or is removable; each device once, at its first mount point.
std::vector<TRemovableMount> ParseRemovableMounts(const std::string& mountInfo, const std::string& sysRoot);
// The drives of the test setting: letter, "=", an absolute folder; later entries for a letter
// and malformed entries are skipped; in letter order.
std::vector<TDrive> ParseTestDrives(const std::string& setting);
// Gives letters to the mounts: a mount keeps the letter the table holds for it (same device and
// mount point, a letter C to Z not given twice), new mounts take the lowest free letters, and mounts
// beyond Z get none. Fills *drives in letter order and returns the table text to store.
std::string AssignDriveLetters(const std::string& table, const std::vector<TRemovableMount>& mounts,
                               std::vector<TDrive>* drives);
// AssignDriveLetters over the shared table "drive-letters" of the private runtime folder, under
// the lock of "drive-letters.lock" beside it; the table is replaced whole, never rewritten in
// place. Without the folder the letters are given as for an empty table.
std::vector<TDrive> AssignSharedDriveLetters(const std::vector<TRemovableMount>& mounts);
// "E:", "E:\Info\x.dat" or "e:/Info/x.dat" as a path under the drive's folder; empty for an unknown
// letter, anything that is no drive path, or a path with a ".." part.
std::string ResolveDrivePath(const std::string& drivePath);

} // namespace platform
