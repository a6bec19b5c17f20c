/*
 * Fills an identity from a single stat call, so a link is judged by its target, and leaves the
 * caller's struct untouched when that call fails.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

namespace platform {

bool FileIdentityOf(const std::string& path, TFileIdentity* out)
{
    struct stat st {
    };
    if (!out || stat(path.c_str(), &st) != 0)
        return false;
    out->device = static_cast<uint64_t>(st.st_dev);
    out->inode = static_cast<uint64_t>(st.st_ino);
    out->size = static_cast<int64_t>(st.st_size);
    out->modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

} // namespace platform
