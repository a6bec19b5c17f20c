#include "libzavx-universal/server/ZAVHttpConnection.h"

#include "libzavx-universal/server/ZAVHttpRequest.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <csignal>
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
    while (sigtimedwait(&set, nullptr, &none) > 0) {
    }
}

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void ZAVHttpConnection::blockBrokenPipeSignal()
{
    const sigset_t set = brokenPipeSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ZAVHttpConnection::ZAVHttpConnection(int fd, int stopFd) : m_fd(fd), m_stopFd(stopFd) {}

ZAVHttpConnection::~ZAVHttpConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int ZAVHttpConnection::waitFor(short events, int timeoutMs)
{
    pollfd fds[2] = {{m_fd, events, 0}, {m_stopFd, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            m_errno = errno;
            return -1;
        }
        if (ready == 0)
            return 0;
        return fds[1].revents ? -1 : 1;
    }
}

ZAVHttpConnection::EReadResult ZAVHttpConnection::readHead(std::string& head, size_t limit, int timeoutMs)
{
    const int64_t deadline = nowMs() + timeoutMs;
    std::string received;
    char buffer[2048];
    for (;;) {
        const size_t end = ZAVHttpRequest::headEnd(received);
        if (end != std::string::npos) {
            head = received.substr(0, end);
            return READ_COMPLETE;
        }
        if (received.size() >= limit)
            return READ_TOO_LARGE;
        const size_t room = std::min(sizeof(buffer), limit - received.size());
        const ssize_t n = ::recv(m_fd, buffer, room, MSG_DONTWAIT);
        if (n > 0) {
            received.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n == 0)
            return READ_CLOSED;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            m_errno = errno;
            return READ_FAILED;
        }
        const int64_t left = deadline - nowMs();
        const int ready = left > 0 ? waitFor(POLLIN, static_cast<int>(left)) : 0;
        if (ready == 0)
            return READ_TIMED_OUT;
        if (ready < 0)
            return m_errno ? READ_FAILED : READ_STOPPED;
    }
}

bool ZAVHttpConnection::awaitWritable(int stallMs)
{
    if (waitFor(POLLOUT, stallMs) > 0)
        return true;
    if (!m_errno)
        m_errno = ETIMEDOUT;
    return false;
}

bool ZAVHttpConnection::sendAll(const void* data, size_t size, int stallMs, bool more)
{
    const char* bytes = static_cast<const char*>(data);
    const int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0);
    while (size > 0) {
        const ssize_t n = ::send(m_fd, bytes, size, flags);
        if (n > 0) {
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
        if (!awaitWritable(stallMs))
            return false;
    }
    return true;
}

bool ZAVHttpConnection::sendFile(int fileFd, uint64_t offset, uint64_t count, int stallMs, bool& unsupported)
{
    unsupported = false;
    off_t position = static_cast<off_t>(offset);
    uint64_t left = count;
    while (left > 0) {
        const ssize_t n = ::sendfile(m_fd, fileFd, &position, static_cast<size_t>(std::min<uint64_t>(left, 1u << 30)));
        if (n > 0) {
            left -= static_cast<uint64_t>(n);
            continue;
        }
        if (n == 0) {
            m_errno = ENODATA;   // the file ends before the item does
            return false;
        }
        if (errno == EINTR)
            continue;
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
        if (!awaitWritable(stallMs))
            return false;
    }
    return true;
}
