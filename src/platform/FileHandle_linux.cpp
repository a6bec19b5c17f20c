/*
 * Wraps the POSIX file calls in a handle that owns one descriptor, and adds a few functions that
 * work on paths. An m_fd of -1 means closed, and every way of giving the descriptor up restores
 * that value, so it is closed once. The handle's methods report failure by their result and keep
 * the errno in LastError, while the path functions return only the result.
 */
#include "platform/FileHandle.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

TFileHandle::~TFileHandle()
{
    Close();
}

TFileHandle::TFileHandle(TFileHandle&& other) noexcept : m_fd(other.m_fd), m_lastError(other.m_lastError)
{
    // The source must forget the descriptor, or its destructor would close the one now held here.
    other.m_fd = -1;
}

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept
{
    // Without this test a move onto itself would close the descriptor and lose it.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_lastError = other.m_lastError;
        other.m_fd = -1;
    }
    return *this;
}

bool TFileHandle::Open(const std::string& path, EOpenMode mode)
{
    // An earlier file is given up first, so the handle is closed after a failed Open, not still on
    // the old file.
    Close();
    const bool regular = mode == EOpenMode::ReadRegular || mode == EOpenMode::ReadRegularNoLinks;
    int flags = mode == EOpenMode::ReadWrite ? (O_RDWR | O_CREAT) : O_RDONLY;
    // The type can only be checked after opening, and opening a FIFO without a writer would block
    // before that. O_NOCTTY keeps a terminal from becoming the controlling one.
    if (regular)
        flags |= O_NONBLOCK | O_NOCTTY;
    if (mode == EOpenMode::ReadRegularNoLinks)
        flags |= O_NOFOLLOW;
    do {
        // The mode counts only when O_CREAT makes a new file, and the umask still reduces it.
        m_fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    } while (m_fd < 0 && errno == EINTR);
    m_lastError = m_fd < 0 ? errno : 0;
    struct stat st {
    };
    // Checks the opened descriptor, not the path, so the answer holds for the very file that will
    // be read. A failing fstat is reported as EINVAL too.
    if (m_fd >= 0 && regular && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        Close();
        m_lastError = EINVAL;
    }
    return m_fd >= 0;
}

void TFileHandle::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int64_t TFileHandle::Size() const
{
    struct stat st {
    };
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        m_lastError = m_fd < 0 ? EBADF : errno;
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

int64_t TFileHandle::ReadAt(int64_t offset, void* buffer, size_t length) const
{
    if (m_fd < 0 || offset < 0) {
        m_lastError = m_fd < 0 ? EBADF : EINVAL;
        return -1;
    }
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
        // pread may return less than asked, so the loop goes on: of 100 bytes, 60 may come first
        // and the other 40 from offset + 60.
        ssize_t n = ::pread(m_fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_lastError = errno;
            // An error after some bytes returns their count and leaves the cause in LastError; -1
            // means that nothing was read.
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

std::string ErrorText(int errorNumber)
{
    char buffer[256] = {0};
    // The GNU form may return a static text instead of filling the buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof(buffer));
    return text ? std::string(text) : std::string();
}

bool PathExists(const std::string& path)
{
    struct stat st {
    };
    // stat follows links, so a link whose target is gone counts as not existing.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

int64_t FileSize(const std::string& path)
{
    TFileHandle file;
    if (!file.Open(path, EOpenMode::Read))
        return -1;
    return file.Size();
}

bool TruncateFile(const std::string& path, int64_t size)
{
    if (size < 0)
        return false;
    // Without O_CREAT a missing file is an error and is not created.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A larger size extends the file with zero bytes.
    const bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    return ok;
}

std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        // This also drops the "." and ".." entries that readdir delivers.
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // Plain character order, so "x10" comes before "x2".
    std::sort(names.begin(), names.end());
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    for (std::string& name : names)
        name = base + name;
    return names;
}

} // namespace platform
