#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The local media server's master side for connections whose request head did not come with
// their first segment: it reads those heads without blocking, each within a deadline from the
// connection's accept, and hands on only complete heads. An idle or trickling client thus costs
// a descriptor for a bounded time and never a consumer.
class ZAVConnectionIntake
{
public:
    struct Limits {
        size_t headLimit = 8192;
        int headDeadlineMs = 3000;
        // Connections still sending their heads; beyond it the oldest is closed.
        size_t pendingLimit = 1024;
    };
    // Takes over fd; head is the request head up to and including its empty line.
    using RequestHandler = std::function<void(int fd, std::string head)>;

    // Answers a status without waiting: a short answer on a fresh socket fits its send buffer;
    // what does not is dropped. fd stays open.
    static void answerNow(int fd, const std::string& status);
    // Reads what the connection has sent within waitMs (or until its head is complete, at most
    // headLimit bytes). The head (with its empty line) when it is complete; none otherwise,
    // with received holding the bytes read and closed set when the peer is gone or failed.
    static bool readAvailable(int fd, size_t headLimit, int waitMs, std::string& received, bool& closed);

    ZAVConnectionIntake(const Limits& limits, RequestHandler onRequest);
    // Closes every connection still sending its head.
    ~ZAVConnectionIntake();
    ZAVConnectionIntake(const ZAVConnectionIntake&) = delete;
    ZAVConnectionIntake& operator=(const ZAVConnectionIntake&) = delete;

    // Sets up the wait on stopFd and on handed-over connections; false when it cannot be.
    bool open(int stopFd);
    // Runs until stopFd becomes readable.
    void run();
    // From any thread: takes over fd, accepted at acceptedAtMs (monotonicMilliseconds), with
    // the bytes of its head received so far.
    void handOver(int fd, int64_t acceptedAtMs, std::string received);

private:
    struct Pending {
        uint64_t serial = 0;
        int64_t deadline = 0;
        std::string received;
    };
    struct Arrival {
        uint64_t serial;
        int fd;
    };
    struct Handover {
        int fd;
        int64_t acceptedAt;
        std::string received;
    };

    void admitHandedOver();
    void admit(Handover handover);
    void readHead(int fd);
    void drop(int fd);
    void expire(int64_t now);
    void dropOldest();
    int waitTimeout(int64_t now) const;

    const Limits m_limits;
    RequestHandler m_onRequest;
    int m_epoll = -1;
    int m_stopFd = -1;
    int m_handoverEvent = -1;
    std::mutex m_handoverLock;
    std::vector<Handover> m_handovers; // guarded by m_handoverLock
    std::unordered_map<int, Pending> m_pending;
    std::deque<Arrival> m_arrivals; // in deadline order
    uint64_t m_serial = 0;
};
