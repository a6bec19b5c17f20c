/*
 * Collects request heads from accepted connections on one thread with a level-triggered epoll set,
 * and closes those that do not finish in time. Other threads enter through handOver(), which
 * queues the connection under a lock and signals an eventfd; run() then admits it, reads it
 * whenever it turns readable and gives a complete head to the handler. m_pending holds the live
 * connections by descriptor, while m_arrivals keeps their order for deadlines and eviction. Both
 * belong to the run() thread and need no lock. open() must have succeeded before run() or
 * handOver() is called.
 */
#include "libzavx-universal/server/ZAVConnectionIntake.h"

#include "libzavx-universal/ZAVMisc.h"
#include "libzavx-universal/server/ZAVHttpRequest.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int kEventBatch = 64;

// Without EPOLLET, a descriptor is reported again as long as it stays readable, so bytes left
// unread in one round are not lost.
void watch(int epoll, int fd, uint32_t events)
{
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
}

} // namespace

void ZAVConnectionIntake::answerNow(int fd, const std::string& status)
{
    const std::string answer = ZAVHttpRequest::statusAnswer(status);
    ZAV_DEBUG("\n%s\n", answer.c_str());
    while (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
    }
}

// The limit is tested after completeness, so a head that ends exactly at headLimit still counts.
// With waitMs 0 it returns once the socket has nothing more to give, without polling.
bool ZAVConnectionIntake::readAvailable(int fd, size_t headLimit, int waitMs, std::string& received, bool& closed)
{
    closed = false;
    const int64_t until = monotonicMilliseconds() + waitMs;
    char buffer[4096];
    for (;;) {
        if (ZAVHttpRequest::headEnd(received) != std::string::npos || received.size() >= headLimit)
            return ZAVHttpRequest::headEnd(received) != std::string::npos;
        // The size asked for is never 0, because the limit was tested just above; a result of 0
        // therefore means that the peer has closed. With a limit of 8192 and 8000 bytes received,
        // at most 192 are read.
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof(buffer), headLimit - received.size()), MSG_DONTWAIT);
        if (n > 0) {
            received.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            if (n < 0)
                ZAV_INFO("read from socket error: %s\n", std::strerror(errno));
            closed = true;
            return false;
        }
        // Recomputed in each round, so a client sending byte by byte cannot stretch the wait. An
        // interrupted poll also comes back here with the time that is left.
        const int64_t left = until - monotonicMilliseconds();
        pollfd readable{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, int(left)) == 0)
            return false;
    }
}

ZAVConnectionIntake::ZAVConnectionIntake(const Limits& limits, RequestHandler onRequest)
    : m_limits(limits), m_onRequest(std::move(onRequest))
{
}

ZAVConnectionIntake::~ZAVConnectionIntake()
{
    for (const auto& pending : m_pending)
        ::close(pending.first);
    // Handed over but never admitted, so no m_pending entry covers these. The list is read without
    // the lock: no thread may still call handOver() by now.
    for (const Handover& handover : m_handovers)
        ::close(handover.fd);
    if (m_handoverEvent >= 0)
        ::close(m_handoverEvent);
    if (m_epoll >= 0)
        ::close(m_epoll);
}

bool ZAVConnectionIntake::open(int stopFd)
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_handoverEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Whichever descriptor was created is closed by the destructor. stopFd stays the caller's.
    if (m_epoll < 0 || m_handoverEvent < 0)
        return false;
    m_stopFd = stopFd;
    watch(m_epoll, stopFd, EPOLLIN);
    watch(m_epoll, m_handoverEvent, EPOLLIN);
    return true;
}

void ZAVConnectionIntake::handOver(int fd, int64_t acceptedAtMs, std::string received)
{
    {
        std::lock_guard<std::mutex> lock(m_handoverLock);
        m_handovers.push_back(Handover{fd, acceptedAtMs, std::move(received)});
    }
    // Signalled only after the entry is in the list, so the woken thread finds it there.
    const uint64_t one = 1;
    while (::write(m_handoverEvent, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

void ZAVConnectionIntake::run()
{
    epoll_event events[kEventBatch];
    for (;;) {
        // Waits no longer than the earliest deadline, so expire() below gets its turn even when no
        // descriptor becomes ready.
        const int ready = ::epoll_wait(m_epoll, events, kEventBatch, waitTimeout(monotonicMilliseconds()));
        if (ready < 0 && errno != EINTR) {
            ZAV_WARN("select socket error: %d\n", errno);
            sleepMilliseconds(200);
        }
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_stopFd)
                return;
            if (fd == m_handoverEvent)
                admitHandedOver();
            else
                readHead(fd);
        }
        expire(monotonicMilliseconds());
    }
}

void ZAVConnectionIntake::admitHandedOver()
{
    uint64_t count = 0;
    // One read resets the counter, however many handovers it stands for. It comes before the swap:
    // a handover queued after the swap signals again, whereas reading last could swallow that
    // signal and leave the connection waiting.
    while (::read(m_handoverEvent, &count, sizeof(count)) < 0 && errno == EINTR) {
    }
    std::vector<Handover> handovers;
    {
        std::lock_guard<std::mutex> lock(m_handoverLock);
        handovers.swap(m_handovers);
    }
    for (Handover& handover : handovers)
        admit(std::move(handover));
}

void ZAVConnectionIntake::admit(Handover handover)
{
    // Makes room before inserting: with a limit of 1024, the 1025th connection costs the oldest
    // its place.
    if (m_pending.size() >= m_limits.pendingLimit)
        dropOldest();
    const int fd = handover.fd;
    ZAV_INFO("Begin to process incoming connection: %d\n", fd);
    Pending& pending = m_pending[fd];
    // Descriptor numbers are reused after a close, so the serial tells this connection from an
    // earlier one with the same number that still has an entry in m_arrivals.
    pending.serial = ++m_serial;
    // Counted from the accept, not from the handover: accepted at 10000 and handed over at 10040,
    // the deadline with 3000 ms is 13000.
    pending.deadline = handover.acceptedAt + m_limits.headDeadlineMs;
    pending.received = std::move(handover.received);
    // Handed over later than arrivals before it only by the time a consumer took: deadlines
    // stay in order but for such moments, which expire() tolerates.
    m_arrivals.push_back(Arrival{pending.serial, fd});
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
        ZAV_WARN("connection %d cannot be watched: %s\n", fd, std::strerror(errno));
        drop(fd);
        return;
    }
    // The bytes handed over may already complete the head or reach the limit, and then no further
    // event need come.
    readHead(fd);
}

void ZAVConnectionIntake::readHead(int fd)
{
    const auto found = m_pending.find(fd);
    // An event later in the same batch may belong to a connection that dropOldest() has just
    // closed.
    if (found == m_pending.end())
        return;
    std::string& received = found->second.received;
    bool closed = false;
    if (readAvailable(fd, m_limits.headLimit, 0, received, closed)) {
        // Copied out before the erase, which destroys the string that received refers to. Leaving
        // the epoll set has to be explicit here, since the descriptor stays open and now belongs
        // to the handler.
        std::string head = received.substr(0, ZAVHttpRequest::headEnd(received));
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        m_pending.erase(found);
        m_onRequest(fd, std::move(head));
        return;
    }
    if (received.size() >= m_limits.headLimit) {
        ZAV_INFO("request head longer than %zu bytes\n", m_limits.headLimit);
        answerNow(fd, "431 Request Header Fields Too Large");
        drop(fd);
    } else if (closed) {
        drop(fd);
    }
}

void ZAVConnectionIntake::drop(int fd)
{
    m_pending.erase(fd);
    ::close(fd); // also leaves the epoll set
}

// Entries of connections already gone are skipped.
void ZAVConnectionIntake::expire(int64_t now)
{
    while (!m_arrivals.empty()) {
        const Arrival first = m_arrivals.front();
        const auto found = m_pending.find(first.fd);
        if (found != m_pending.end() && found->second.serial == first.serial) {
            // The first live entry with time left ends the scan. A later entry with a slightly
            // earlier deadline waits for it: behind 13000, one due at 12990 is closed at 13000.
            if (found->second.deadline > now)
                return;
            ZAV_INFO("no request within %d ms\n", m_limits.headDeadlineMs);
            drop(first.fd);
        }
        m_arrivals.pop_front();
    }
}

void ZAVConnectionIntake::dropOldest()
{
    while (!m_arrivals.empty()) {
        const Arrival first = m_arrivals.front();
        m_arrivals.pop_front();
        const auto found = m_pending.find(first.fd);
        // A mismatch is a leftover of a finished connection; it frees no place, so the search goes
        // on to the next entry.
        if (found != m_pending.end() && found->second.serial == first.serial) {
            ZAV_INFO("too many connections without a request: %d closed\n", first.fd);
            drop(first.fd);
            return;
        }
    }
}

// expire() leaves a live connection first.
int ZAVConnectionIntake::waitTimeout(int64_t now) const
{
    // No deadline to watch, so the wait is unlimited; a handover or the stop ends it through its
    // descriptor.
    if (m_arrivals.empty())
        return -1;
    const auto found = m_pending.find(m_arrivals.front().fd);
    if (found == m_pending.end())
        return -1;
    // A deadline already passed gives 0, an immediate return, since a negative value would make
    // epoll_wait block without limit.
    return int(std::clamp<int64_t>(found->second.deadline - now, 0, m_limits.headDeadlineMs));
}
