/*
 * Opens, locks, reads and replaces files for the effective user through POSIX calls. Private files
 * are opened by OpenPrivate, which judges the descriptor it obtained and not the path, so a name
 * swapped afterwards changes nothing. TPrivateFile owns one such descriptor, with -1 meaning
 * closed, and its methods answer a closed object with an ordinary failure. CopyPrivateProgram
 * builds its copy under a temporary name and renames it only once it is complete, so a failed copy
 * leaves the target as it was.
 */
#include "platform/PrivateFiles.h"

#include "platform/FileWrites_linux.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

int OpenPrivate(const std::string& path, int flags)
{
    int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        // Set after close, which may change errno itself; each refusal by these checks thus reads
        // as EPERM.
        errno = EPERM;
        return -1;
    }
    return fd;
}

bool CopyContent(int in, int out)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and means success. With full reads, 150000 bytes arrive as
        // 65536, 65536 and 18928, then 0.
        if (got <= 0)
            return got == 0;
        if (!WriteAll(out, buffer, static_cast<std::size_t>(got)))
            return false;
    }
}

// Must run before any other call that could change errno.
std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

TPrivateFile::~TPrivateFile()
{
    Close();
}

TPrivateFile::TPrivateFile(TPrivateFile&& other) noexcept : m_fd(other.m_fd)
{
    // Without this both objects would close the same number, which may by then belong to another
    // file.
    other.m_fd = -1;
}

TPrivateFile& TPrivateFile::operator=(TPrivateFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool TPrivateFile::Open(const std::string& path, EPrivateAccess access)
{
    // An earlier file and its lock are given up even when the new open fails.
    Close();
    m_fd = OpenPrivate(path, access == EPrivateAccess::Read ? O_RDONLY : O_RDWR | O_CREAT);
    return m_fd >= 0;
}

void TPrivateFile::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

bool TPrivateFile::Lock(EFileLock kind, bool wait)
{
    const int operation = (kind == EFileLock::Shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    // A signal restarts the wait; a closed object skips the loop and gets EBADF.
    while (m_fd >= 0) {
        if (flock(m_fd, operation) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
    errno = EBADF;
    return false;
}

void TPrivateFile::Unlock()
{
    if (m_fd >= 0)
        flock(m_fd, LOCK_UN);
}

long long TPrivateFile::ReadAt(long long offset, void* buffer, std::size_t length) const
{
    return m_fd < 0 ? -1 : pread(m_fd, buffer, length, static_cast<off_t>(offset));
}

bool TPrivateFile::WriteAt(long long offset, const void* data, std::size_t length)
{
    // A short write counts as failure, although part of the data may already be in the file.
    return m_fd >= 0 && pwrite(m_fd, data, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
}

bool TPrivateFile::Truncate(long long size)
{
    return m_fd >= 0 && ftruncate(m_fd, static_cast<off_t>(size)) == 0;
}

bool MakePrivateDir(const std::string& path)
{
    if (path.empty() || (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST))
        return false;
    struct stat st {
    };
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    return (st.st_mode & 0777) == 0700 || chmod(path.c_str(), 0700) == 0;
}

bool ReadPrivateFile(const std::string& path, std::string* content, std::size_t maxSize)
{
    int fd = OpenPrivate(path, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st {
    };
    // OpenPrivate does not look at the mode bits, so they are tested here: 0640 & 077 leaves 040
    // and is refused, 0400 passes.
    bool ok = fstat(fd, &st) == 0 && (st.st_mode & 077) == 0 && static_cast<std::size_t>(st.st_size) <= maxSize;
    // The spare byte reveals a file that grew after fstat: with maxSize 100, a read of 101 bytes
    // is refused.
    std::vector<char> buffer(maxSize + 1);
    ssize_t n = ok ? read(fd, buffer.data(), buffer.size()) : -1;
    close(fd);
    if (n < 0 || static_cast<std::size_t>(n) > maxSize)
        return false;
    content->assign(buffer.data(), static_cast<std::size_t>(n));
    return true;
}

bool WritePrivateFile(const std::string& path, const std::string& content)
{
    return ReplaceFileWithMode(path, content, 0600);
}

bool CopyPrivateProgram(const std::string& from, const std::string& to, std::string* error)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {
    };
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = ErrnoText("cannot read " + from);
        if (in >= 0)
            close(in);
        return false;
    }
    const std::string temp = to + ".new." + std::to_string(getpid());
    // O_EXCL below fails on an existing name, so a leftover from an earlier process with the same
    // id has to go first.
    unlink(temp.c_str());
    const int out = OpenPrivate(temp, O_WRONLY | O_CREAT | O_EXCL);
    // The copy becomes executable only after its content is complete, and is flushed before the
    // rename can make it visible.
    bool ok = out >= 0 && CopyContent(in, out) && fchmod(out, 0700) == 0 && fsync(out) == 0;
    if (!ok)
        *error = ErrnoText("cannot write " + temp);
    // close can still report a write error; the test of ok keeps an earlier message from being
    // overwritten.
    if (out >= 0 && close(out) != 0 && ok) {
        *error = ErrnoText("cannot write " + temp);
        ok = false;
    }
    close(in);
    if (ok && rename(temp.c_str(), to.c_str()) != 0) {
        *error = ErrnoText("cannot replace " + to);
        ok = false;
    }
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

bool NothingAt(const std::string& path)
{
    struct stat st {
    };
    // Only ENOENT proves absence; a folder that may not be searched gives EACCES and so false.
    return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

} // namespace platform
