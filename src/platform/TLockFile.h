#pragma once

#include "platform/PrivateFiles.h"

#include <string>

namespace platform {

// An exclusive lock between processes of the user, held while the object lives: a private lock
// file (0600, never a link) locked with a wait for any other holder. A crash frees the lock.
class TLockFile
{
public:
    explicit TLockFile(const std::string& path);
    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;

    // False with errno set when the file could not be opened or locked.
    bool IsLocked() const { return m_file.IsOpen(); }

private:
    TPrivateFile m_file;
};

} // namespace platform
