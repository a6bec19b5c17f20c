/*
 * Pairs an eventfd with the caller's descriptor in one poll call, so another thread can end the
 * wait. Signal raises the counter and no code here reads it back, which is why the event stays
 * signalled for all later waits.
 */
#include "platform/TWakeEvent.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

TWakeEvent::TWakeEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TWakeEvent::~TWakeEvent()
{
    if (m_fd >= 0)
        close(m_fd);
}

void TWakeEvent::Signal()
{
    const uint64_t one = 1;
    if (m_fd >= 0 && write(m_fd, &one, sizeof(one)) < 0) {
        // The counter can only be full after 2^64 - 1 signals; it is signalled either way.
    }
}

bool TWakeEvent::IsSignalled() const
{
    return WaitReadable(-1, 0) == EWait::Woken;
}

TWakeEvent::EWait TWakeEvent::WaitReadable(int fd, int timeoutMs) const
{
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {fd, POLLIN, 0}};
    // The event comes first in the array, so leaving out the caller's descriptor just shortens the
    // count.
    const nfds_t count = fd >= 0 ? 2 : 1;
    for (;;) {
        const int ready = poll(fds, count, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return EWait::Failed;
        if (ready == 0)
            return EWait::TimedOut;
        // Checked first: when data and the signal are both there, the signal wins and a busy
        // descriptor cannot delay the cancel.
        if (fds[0].revents & POLLIN)
            return EWait::Woken;
        return EWait::Readable;
    }
}

EReadResult TWakeEvent::WaitForData(int fd) const
{
    const EWait wait = WaitReadable(fd, -1);
    return wait == EWait::Readable ? EReadResult::Data
           : wait == EWait::Woken  ? EReadResult::Cancelled
                                   : EReadResult::Failed;
}

} // namespace platform
