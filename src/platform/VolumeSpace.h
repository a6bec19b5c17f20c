#pragma once

#include <cstdint>
#include <string>

namespace platform {
// Size of the file system that holds path and the bytes of it the calling user may still write
// (the reserve kept for the superuser left out). False when path cannot be measured.
bool VolumeSpace(const std::string& path, std::uint64_t* totalBytes, std::uint64_t* freeToCallerBytes);
}
