#include "platform/DebugOutput.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

// How standard error is written without ever waiting. A pipe or terminal gets a description of
// its own opened with O_NONBLOCK (setting the flag on a dup() would change the caller's standard
// error too); a socket is sent to with MSG_DONTWAIT; a file is written as it is. Made again when
// standard error is replaced.
struct TErrorOutput {
    enum EKind { File, Socket, NonBlocking, None } kind = None;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

void OpenErrorOutput(TErrorOutput* out)
{
    if (out->kind == TErrorOutput::NonBlocking)
        close(out->fd);
    *out = TErrorOutput();
    struct stat info {
    };
    if (fstat(STDERR_FILENO, &info) != 0)
        return;
    out->device = info.st_dev;
    out->inode = info.st_ino;
    if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) {
        out->kind = TErrorOutput::File;
        out->fd = STDERR_FILENO;
    } else if (S_ISSOCK(info.st_mode)) {
        out->kind = TErrorOutput::Socket;
        out->fd = STDERR_FILENO;
    } else {
        out->fd = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (out->fd >= 0)
            out->kind = TErrorOutput::NonBlocking;
    }
}

bool IsCurrent(const TErrorOutput& out)
{
    struct stat info {
    };
    return out.kind != TErrorOutput::None && fstat(STDERR_FILENO, &info) == 0 && info.st_dev == out.device
           && info.st_ino == out.inode;
}

ssize_t WritePiece(const TErrorOutput& out, const char* data, size_t size)
{
    switch (out.kind) {
    case TErrorOutput::File:
    case TErrorOutput::NonBlocking:
        return write(out.fd, data, size);
    case TErrorOutput::Socket:
        return send(out.fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    case TErrorOutput::None:
        break;
    }
    return -1;
}

} // namespace

void DebugOutput(const std::string& text)
{
    static std::mutex lock;
    static TErrorOutput out;
    std::string line = text;
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    const char* data = line.data();
    size_t left = line.size();
    std::lock_guard<std::mutex> guard(lock);
    if (!IsCurrent(out))
        OpenErrorOutput(&out);
    // Standard error may be a pipe nobody reads: whatever does not fit now is dropped rather than
    // blocking the caller. A piece of at most PIPE_BUF bytes goes into a pipe whole or not at all.
    while (left > 0) {
        const ssize_t n = WritePiece(out, data, std::min<size_t>(left, PIPE_BUF));
        if (n <= 0)
            return;
        data += n;
        left -= static_cast<size_t>(n);
    }
}

} // namespace platform
