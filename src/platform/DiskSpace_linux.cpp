/*
 * Measures free space with statvfs, moving from the path up to its parents until one of them
 * exists.
 */
#include "platform/DiskSpace.h"

#include <cerrno>
#include <sys/statvfs.h>

namespace platform {
namespace {

std::string ParentOf(const std::string& path)
{
    // Trailing and doubled slashes are skipped: "/a/b//" gives "/a", "/a" gives "/", and the
    // relative "a" gives ".". "/" has no parent and gives an empty string.
    std::string::size_type end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return std::string();
    std::string::size_type slash = path.rfind('/', end);
    if (slash == std::string::npos)
        return ".";
    std::string::size_type keep = path.find_last_not_of('/', slash);
    return keep == std::string::npos ? std::string("/") : path.substr(0, keep + 1);
}

} // namespace

bool DiskFreeBytes(const std::string& path, std::uint64_t& freeBytes)
{
    std::string probe = path;
    while (!probe.empty()) {
        struct statvfs info {
        };
        if (statvfs(probe.c_str(), &info) == 0) {
            // Blocks are counted in units of f_frsize, and the count is widened first so that the
            // product is computed in 64 bits.
            freeBytes = static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize;
            return true;
        }
        // Only a missing part of the path is a reason to climb; other errors, such as denied
        // access, end the search.
        if (errno != ENOENT && errno != ENOTDIR)
            return false;
        const std::string parent = ParentOf(probe);
        // The parent of "." is "." again, which would loop forever.
        if (parent == probe)
            return false;
        probe = parent;
    }
    return false;
}

} // namespace platform
