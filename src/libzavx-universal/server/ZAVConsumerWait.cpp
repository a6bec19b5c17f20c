/*
 * Lets one consumer thread sleep on several sources at once and turns what wakes it into a single
 * event per call of next(). Each consumer has its own epoll set over shared descriptors, so a
 * wake-up is only a hint: the accept or the eventfd read decides who gets the work, and a loser
 * waits again. m_resumeAt links accept(), which starts a pause when descriptors or memory run out,
 * with next(), which ends it, and waitTimeout(), which bounds the sleep. isOpen() must be true
 * before next() is called.
 */
#include "libzavx-universal/server/ZAVConsumerWait.h"

#include "libzavx-universal/ZAVMisc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int kEventBatch = 4;

bool outOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

bool watch(int epoll, int op, int fd, uint32_t events)
{
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    return ::epoll_ctl(epoll, op, fd, &event) == 0;
}

} // namespace

ZAVConsumerWait::ZAVConsumerWait(const std::vector<int>& listeners, int requestEvent, int stopFd, int acceptPauseMs)
    : m_listeners(listeners), m_requestEvent(requestEvent), m_stopFd(stopFd), m_acceptPauseMs(acceptPauseMs)
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    // The stop is watched without EPOLLEXCLUSIVE, because it has to wake every consumer and not
    // just one.
    bool ok = m_epoll >= 0 && watch(m_epoll, EPOLL_CTL_ADD, m_stopFd, EPOLLIN)
              && watch(m_epoll, EPOLL_CTL_ADD, m_requestEvent, EPOLLIN | EPOLLEXCLUSIVE);
    for (int listener : m_listeners)
        ok = ok && watch(m_epoll, EPOLL_CTL_ADD, listener, EPOLLIN | EPOLLEXCLUSIVE);
    if (!ok && m_epoll >= 0) {
        ::close(m_epoll);
        // The mark that isOpen() tests; a partly filled set is not kept.
        m_epoll = -1;
    }
}

ZAVConsumerWait::~ZAVConsumerWait()
{
    if (m_epoll >= 0)
        ::close(m_epoll);
}

// Returns at the first event that yields something. The rest of the batch can be dropped, because
// the epoll set is level-triggered and reports what is still ready on the next call.
ZAVConsumerWait::EEvent ZAVConsumerWait::next(int& fd)
{
    epoll_event events[kEventBatch];
    for (;;) {
        const int ready = ::epoll_wait(m_epoll, events, kEventBatch, waitTimeout());
        if (ready < 0 && errno != EINTR) {
            ZAV_WARN("select socket error: %d\n", errno);
            sleepMilliseconds(200);
        }
        // Ends the pause before the events are handled, as accept() refuses while m_resumeAt is
        // set. Connections that queued up meanwhile are reported once the listeners are added
        // again.
        if (m_resumeAt != 0 && monotonicMilliseconds() >= m_resumeAt) {
            m_resumeAt = 0;
            watchListeners(EPOLLIN | EPOLLEXCLUSIVE);
        }
        for (int i = 0; i < ready; ++i) {
            const int readyFd = events[i].data.fd;
            if (readyFd == m_stopFd)
                return STOPPED;
            if (readyFd == m_requestEvent) {
                if (takeRequestCount())
                    return REQUEST_QUEUED;
            } else if (accept(readyFd, fd)) {
                return CONNECTION_ACCEPTED;
            }
        }
    }
}

bool ZAVConsumerWait::takeRequestCount()
{
    uint64_t count = 0;
    for (;;) {
        // In semaphore mode a read takes exactly one count: with three requests queued, two counts
        // remain for other consumers.
        if (::read(m_requestEvent, &count, sizeof(count)) == sizeof(count))
            return true;
        if (errno != EINTR)
            return false; // another consumer took it
    }
}

bool ZAVConsumerWait::accept(int listener, int& fd)
{
    // Another listener in the same batch may have started the pause a moment ago.
    if (m_resumeAt != 0)
        return false;
    for (;;) {
        fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0)
            return true;
        // An aborted connection says nothing about those queued behind it, so the next one is
        // tried.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (outOfDescriptors(errno)) {
            ZAV_WARN("accept socket error: %s, accepting pauses for %d ms\n", std::strerror(errno), m_acceptPauseMs);
            m_resumeAt = monotonicMilliseconds() + m_acceptPauseMs;
            // Takes the listeners out of the set; left in, they would stay readable and end each
            // wait at once.
            watchListeners(0);
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ZAV_DEBUG("accept socket error: %d\n", errno);
        }
        return false;
    }
}

// EPOLLEXCLUSIVE cannot be changed by a modification: the listener is taken out and put back.
void ZAVConsumerWait::watchListeners(uint32_t events)
{
    for (int listener : m_listeners) {
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, listener, nullptr);
        if (events)
            watch(m_epoll, EPOLL_CTL_ADD, listener, events);
    }
}

int ZAVConsumerWait::waitTimeout() const
{
    if (m_resumeAt == 0)
        return -1;
    // Resuming at 5200 with the clock at 5050 gives 150 ms; a moment already passed gives 0 and
    // not a negative, endless wait.
    return int(std::clamp<int64_t>(m_resumeAt - monotonicMilliseconds(), 0, m_acceptPauseMs));
}
