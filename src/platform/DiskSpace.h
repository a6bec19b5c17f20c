#pragma once

#include <cstdint>
#include <string>

namespace platform {
// Free bytes of the file system that holds path (all free blocks, not just those open to the
// caller). A path that does not exist yet is measured at its nearest existing ancestor, so a
// download target can be checked before its folder is made. False when nothing can be measured.
bool DiskFreeBytes(const std::string& path, std::uint64_t& freeBytes);
}
