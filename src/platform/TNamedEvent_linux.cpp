#include "platform/TNamedEvent.h"

#include "platform/Paths.h"
#include "platform/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

// A probe (IsPresent) holds a shared lock for a moment; only a lasting lock means another owner.
constexpr int kLockAttempts = 50;

std::string FileNameFor(const std::string& name)
{
    std::string base = name;
    for (const char* prefix : {"Global\\", "Local\\"}) {
        std::string p(prefix);
        if (base.compare(0, p.size(), p) == 0)
            base = base.substr(p.size());
    }
    if (base.empty() || base == "." || base == ".." || base.find_first_of("/\\") != std::string::npos)
        return std::string();
    return base;
}

int TakeExclusiveLock(int fd)
{
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return errno;
        usleep(1000);
    }
    return EWOULDBLOCK;
}

// Opens an existing marker and tells whether someone holds its lock; the file stays open for reading.
int OpenIfHeld(const std::string& name)
{
    std::string path = TNamedEvent::PathFor(name);
    int fd = path.empty() ? -1 : OpenPrivateFile(path, O_RDONLY);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
        flock(fd, LOCK_UN);
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TNamedEvent::TNamedEvent(const std::string& name) : m_name(name) {}

TNamedEvent::~TNamedEvent()
{
    Close();
}

std::string TNamedEvent::PathFor(const std::string& name)
{
    std::string file = FileNameFor(name);
    std::string dir = file.empty() ? std::string() : PrivateRuntimeDir();
    return dir.empty() ? std::string() : dir + "/" + file;
}

TNamedEvent::ECreate TNamedEvent::Create(int* error)
{
    *error = 0;
    if (m_fd >= 0)
        return ECreate::AlreadyExists;
    std::string path = PathFor(m_name);
    int fd = path.empty() ? -1 : OpenPrivateFile(path, O_RDWR | O_CREAT);
    if (fd < 0) {
        *error = path.empty() ? ENOENT : errno;
        return ECreate::Failed;
    }
    int lockError = TakeExclusiveLock(fd);
    if (lockError != 0) {
        close(fd);
        *error = lockError;
        return lockError == EWOULDBLOCK ? ECreate::AlreadyExists : ECreate::Failed;
    }
    m_fd = fd;
    if (!Reset()) {
        *error = errno;
        Close();
        return ECreate::Failed;
    }
    return ECreate::Created;
}

bool TNamedEvent::Set()
{
    return m_fd >= 0 && pwrite(m_fd, "1", 1, 0) == 1;
}

bool TNamedEvent::Reset()
{
    return m_fd >= 0 && ftruncate(m_fd, 0) == 0;
}

void TNamedEvent::Close()
{
    if (m_fd < 0)
        return;
    Reset();
    close(m_fd);
    m_fd = -1;
}

bool TNamedEvent::IsPresent(const std::string& name)
{
    int fd = OpenIfHeld(name);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool TNamedEvent::IsSet(const std::string& name)
{
    int fd = OpenIfHeld(name);
    if (fd < 0)
        return false;
    char value = 0;
    bool set = pread(fd, &value, 1, 0) == 1 && value == '1';
    close(fd);
    return set;
}

} // namespace platform
