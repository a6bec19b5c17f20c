/*
 * Turns the block counts of statvfs into bytes, widened to 64 bits before multiplying by f_frsize,
 * their unit; on failure both outputs stay untouched.
 */
#include "platform/VolumeSpace.h"

#include <sys/statvfs.h>

namespace platform {

bool VolumeSpace(const std::string& path, std::uint64_t* totalBytes, std::uint64_t* freeToCallerBytes)
{
    struct statvfs info {
    };
    if (path.empty() || statvfs(path.c_str(), &info) != 0)
        return false;
    *totalBytes = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
    *freeToCallerBytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

} // namespace platform
