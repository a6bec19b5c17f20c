/*
 * Reads a request head from a connected socket and sends response bytes by pairing non-blocking
 * recv and send calls with poll, so a thread waits only inside waitFor. That wait watches the
 * client and the stop descriptor together and answers -1 for a stop as well as for a failed poll.
 * readHead tells the two apart by m_errno, which a stop leaves untouched.
 */
#include "ZAVHttpConnection.h"

#include "ZAVHttpRequest.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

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
        // The stop descriptor wins when both are ready. A result of 1 also covers a hang-up or
        // error on the client socket, which the next recv or send then reports.
        return fds[1].revents ? -1 : 1;
    }
}

ZAVHttpConnection::EReadResult ZAVHttpConnection::readHead(std::string& head, size_t limit, int timeoutMs)
{
    // One deadline covers all passes of the loop, so a client that trickles bytes gains no extra
    // time.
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
        const int64_t left = deadline - nowMs();
        const int ready = left > 0 ? waitFor(POLLIN, static_cast<int>(left)) : 0;
        if (ready == 0)
            return READ_TIMED_OUT;
        if (ready < 0)
            return m_errno ? READ_FAILED : READ_STOPPED;
        // Not zero here, since recv with no room would return 0 and look like a closed peer. With
        // a limit of 3000 and 2048 bytes held, 952 may be read.
        const size_t room = std::min(sizeof(buffer), limit - received.size());
        const ssize_t n = ::recv(m_fd, buffer, room, MSG_DONTWAIT);
        if (n == 0)
            return READ_CLOSED;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            m_errno = errno;
            return READ_FAILED;
        }
        received.append(buffer, static_cast<size_t>(n));
    }
}

bool ZAVHttpConnection::sendAll(const void* data, size_t size, int stallMs)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(m_fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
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
        // The send buffer is full. stallMs starts anew with each such wait, so it bounds one pause
        // and not the whole transfer.
        if (waitFor(POLLOUT, stallMs) <= 0) {
            if (!m_errno)
                m_errno = ETIMEDOUT;
            return false;
        }
    }
    return true;
}
