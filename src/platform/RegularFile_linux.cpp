/*
 * Reads a file in blocks after checking the type of the opened descriptor, and stops once the
 * limit is passed.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool ReadRegularFile(const std::string& path, std::size_t limit, std::string& data, bool& tooLarge)
{
    data.clear();
    tooLarge = false;
    // Non-blocking, so opening a FIFO without a writer returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {
    };
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[65536];
    while (ok) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        data.append(buffer, static_cast<std::size_t>(got));
        // Exactly limit bytes pass. An oversized file still returns true, with empty data, so
        // callers must look at tooLarge as well. After a read error, data may hold the part read
        // so far.
        if (data.size() > limit) {
            tooLarge = true;
            data.clear();
            break;
        }
    }
    ::close(fd);
    return ok;
}

} // namespace platform
