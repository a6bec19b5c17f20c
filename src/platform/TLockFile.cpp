/*
 * Closes the file after a failed lock, so open means locked.
 */
#include "platform/TLockFile.h"

namespace platform {

TLockFile::TLockFile(const std::string& path)
{
    if (m_file.Open(path, EPrivateAccess::ReadWrite) && !m_file.Lock(EFileLock::Exclusive, true))
        m_file.Close();
}

} // namespace platform
