#include "platform/FileInUse.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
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
        use = EFileUse::HeldByOther;
    } else {
        use = EFileUse::Unknown;
    }
    ::close(fd);
    return use;
}

} // namespace platform
