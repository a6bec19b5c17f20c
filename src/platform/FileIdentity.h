#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What tells one file from another at the same path: a file replaced there (renamed over,
// rewritten, touched) has another identity.
struct TFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedNs = 0;

    bool operator==(const TFileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs;
    }
    bool operator!=(const TFileIdentity& other) const { return !(*this == other); }
};

// The identity of the file at path (links followed); false when it cannot be read.
bool FileIdentityOf(const std::string& path, TFileIdentity* out);

} // namespace platform
