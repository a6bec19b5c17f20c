#include "platform/FileInUse.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A lease break (another open while the lease is held) raises SIGIO, which would end the
// process by default. The lease lives for microseconds; the break needs no handling.
void IgnoreLeaseBreaks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current = {};
        if (sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGIO, SIG_IGN);
    });
}

// Whether a descriptor of this process other than `probe` is open on the file `probe` is open on.
bool OpenHere(int probe)
{
    struct stat file = {};
    if (::fstat(probe, &file) != 0)
        return false;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return false;
    const int listing = ::dirfd(fds);
    bool found = false;
    while (const dirent* entry = ::readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == probe || fd == listing)
            continue;
        struct stat other = {};
        if (::fstat(static_cast<int>(fd), &other) == 0 && other.st_dev == file.st_dev && other.st_ino == file.st_ino) {
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

} // namespace

EFileUse ProbeFileUse(const std::string& path)
{
    IgnoreLeaseBreaks();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) // a lease of someone else's refuses a non-blocking open
        return errno == EWOULDBLOCK ? EFileUse::HeldByOther : EFileUse::Missing;
    EFileUse use = EFileUse::Free;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    } else if (errno == EAGAIN || errno == EBUSY) {
        use = OpenHere(fd) ? EFileUse::HeldHere : EFileUse::HeldByOther;
    } else {
        use = EFileUse::Unknown;
    }
    ::close(fd);
    return use;
}

} // namespace platform
