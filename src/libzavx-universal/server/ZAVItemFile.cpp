/*
 * Wraps one open descriptor with its device and inode and reads it by position. Both factories
 * hand a fresh descriptor to the constructor, and from there the object owns it until the
 * destructor closes it.
 */
#include "libzavx-universal/server/ZAVItemFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ZAVItemFile::ZAVItemFile(int descriptor) : m_fd(descriptor)
{
    struct stat status {
    };
    // When fstat fails the identity stays at device 0 and inode 0.
    if (::fstat(m_fd, &status) == 0)
        m_identity = Identity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

std::shared_ptr<const ZAVItemFile> ZAVItemFile::open(const std::string& path, int& errorNumber)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errorNumber = errno;
        return nullptr;
    }
    return std::make_shared<const ZAVItemFile>(fd);
}

std::shared_ptr<const ZAVItemFile> ZAVItemFile::duplicate(int descriptor, int& errorNumber)
{
    // The copy is closed by this object, so the caller's descriptor keeps its own life.
    const int fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        errorNumber = errno;
        return nullptr;
    }
    return std::make_shared<const ZAVItemFile>(fd);
}

ZAVItemFile::~ZAVItemFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int64_t ZAVItemFile::readAt(uint64_t offset, void* buffer, size_t length) const
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_fd, static_cast<char*>(buffer) + done, length - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // An error drops the bytes already read: the result is -1, not a short count.
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}
