#include "platform/DebugOutput.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace platform {
void DebugOutput(const std::string& text)
{
    std::string line = text;
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    const char* data = line.data();
    size_t left = line.size();
    // Standard error may be a pipe nobody reads: whatever does not fit now is dropped rather than
    // blocking the caller. Pieces of at most PIPE_BUF bytes go into a pipe whole once it has room.
    while (left > 0) {
        pollfd entry{STDERR_FILENO, POLLOUT, 0};
        if (poll(&entry, 1, 0) != 1 || (entry.revents & POLLOUT) == 0)
            return;
        const ssize_t n = write(STDERR_FILENO, data, std::min<size_t>(left, PIPE_BUF));
        if (n <= 0)
            return;
        data += n;
        left -= static_cast<size_t>(n);
    }
}
} // namespace platform
