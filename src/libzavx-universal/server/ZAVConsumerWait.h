#pragma once

#include <cstdint>
#include <vector>

// What one consumer thread of the local media server waits for: a connection on the shared
// listeners, which it accepts itself, a complete request that the master queued, or the stop.
// A connection wakes one waiting consumer only. When descriptors run out, this consumer stops
// accepting for a moment instead of spinning on a listener that stays readable.
class ZAVConsumerWait
{
public:
    enum EEvent { STOPPED, REQUEST_QUEUED, CONNECTION_ACCEPTED };

    // requestEvent: an eventfd in semaphore mode, one count per queued request.
    ZAVConsumerWait(const std::vector<int>& listeners, int requestEvent, int stopFd, int acceptPauseMs);
    ~ZAVConsumerWait();
    ZAVConsumerWait(const ZAVConsumerWait&) = delete;
    ZAVConsumerWait& operator=(const ZAVConsumerWait&) = delete;

    bool isOpen() const { return m_epoll >= 0; }
    // Blocks until one of the three; fd gets an accepted connection (non-blocking). A queued
    // request's count has been taken.
    EEvent next(int& fd);

private:
    bool accept(int listener, int& fd);
    bool takeRequestCount();
    void watchListeners(uint32_t events);
    int waitTimeout() const;

    const std::vector<int> m_listeners;
    const int m_requestEvent;
    const int m_stopFd;
    const int m_acceptPauseMs;
    int m_epoll = -1;
    int64_t m_resumeAt = 0; // accepting is paused until then; 0 while it runs
};
