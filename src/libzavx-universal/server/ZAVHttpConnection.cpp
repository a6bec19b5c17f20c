/*
 * Sends memory and file ranges over one client socket. Both send loops push data until the socket
 * takes no more, then call awaitWritable(), which waits for room, the deadline or the stop,
 * whichever comes first. A failure leaves its reason in m_errno, except when sendFile() reports
 * that the file is unsupported. setDeadline() must come before the sends: with the initial 0, the
 * first one that has to wait times out at once.
 */
#include "libzavx-universal/server/ZAVHttpConnection.h"

#include "libzavx-universal/ZAVMisc.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sigset_t brokenPipeSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

// The SIGPIPE a failed sendfile left pending on this thread (where it is blocked) is taken
// away, so it never reaches the host process later.
void discardBrokenPipeSignal()
{
    const sigset_t set = brokenPipeSet();
    const timespec none{0, 0};
    // The zero timeout makes this a poll: it ends as soon as no such signal is pending.
    while (sigtimedwait(&set, nullptr, &none) > 0) {
    }
}

} // namespace

void ZAVHttpConnection::blockBrokenPipeSignal()
{
    const sigset_t set = brokenPipeSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Only fd is owned; stopFd is merely watched and must outlive the connection.
ZAVHttpConnection::ZAVHttpConnection(int fd, int stopFd) : m_fd(fd), m_stopFd(stopFd) {}

ZAVHttpConnection::~ZAVHttpConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ZAVHttpConnection::awaitWritable()
{
    pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_stopFd, POLLIN, 0}};
    for (;;) {
        const int64_t left = m_deadline - monotonicMilliseconds();
        if (left <= 0) {
            m_errno = ETIMEDOUT;
            return false;
        }
        // Capped because poll takes an int; a longer wait just goes round the loop again.
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<int64_t>(left, INT32_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            m_errno = errno;
            return false;
        }
        // Tested before the socket, so a stop wins even when there is room to send.
        if (fds[1].revents) {
            m_errno = ECANCELED; // the server stops
            return false;
        }
        // Also reached when poll reports an error or hang-up on the socket; the caller's next send
        // then yields the actual errno.
        if (ready > 0)
            return true;
    }
}

bool ZAVHttpConnection::sendAll(const void* data, size_t size, bool more)
{
    const char* bytes = static_cast<const char*>(data);
    const int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0);
    while (size > 0) {
        const ssize_t n = ::send(m_fd, bytes, size, flags);
        if (n > 0) {
            // A send may take only part: of 100 bytes with 60 taken, the loop goes on with the
            // last 40.
            bytes += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            m_errno = errno;
            return false;
        }
        if (!awaitWritable())
            return false;
    }
    return true;
}

bool ZAVHttpConnection::sendFile(int fileFd, uint64_t offset, uint64_t count, bool& unsupported)
{
    unsupported = false;
    off_t position = static_cast<off_t>(offset);
    uint64_t left = count;
    while (left > 0) {
        // sendfile has no per-call flag like MSG_DONTWAIT, so the socket itself must be
        // non-blocking for the deadline to hold. It advances position by what it sent, and ranges
        // above 1 GiB take several calls.
        const ssize_t n = ::sendfile(m_fd, fileFd, &position, static_cast<size_t>(std::min<uint64_t>(left, 1u << 30)));
        if (n > 0) {
            left -= static_cast<uint64_t>(n);
            continue;
        }
        if (n == 0) {
            m_errno = ENODATA; // the file ends before the item does
            return false;
        }
        if (errno == EINTR)
            continue;
        // Only while nothing has been sent may the caller start over in another way; after a
        // partial send that would repeat bytes, so the same errors then count as failures.
        if ((errno == EINVAL || errno == ENOSYS) && left == count) {
            unsupported = true;
            return false;
        }
        if (errno != EAGAIN) {
            m_errno = errno;
            if (m_errno == EPIPE)
                discardBrokenPipeSignal();
            return false;
        }
        if (!awaitWritable())
            return false;
    }
    return true;
}
