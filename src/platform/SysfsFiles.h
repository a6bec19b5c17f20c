#pragma once

#include <string>

namespace platform {

// Reading the small files and links of sysfs, shared by the device, drive and adapter lookups.

// The first line of a file, without its line end; empty when it cannot be read.
std::string FirstLineOf(const std::string& path);
// The path with every link resolved; empty when it does not exist.
std::string ResolvedPath(const std::string& path);
// The sysfs folder of the whole disk behind a block device "major:minor" (the disk itself, or the
// disk a partition belongs to); empty when the device is unknown.
std::string WholeDiskFolder(const std::string& device, const std::string& sysRoot);

} // namespace platform
