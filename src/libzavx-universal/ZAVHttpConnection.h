#pragma once

#include <cstddef>
#include <string>

// One accepted connection of the local media server. Every wait has a time-out and also ends
// when the server's stop descriptor becomes readable, so a silent or stalled client can hold a
// consumer only for a bounded time and never delays a stop. Sends never raise SIGPIPE.
class ZAVHttpConnection
{
public:
    enum EReadResult { READ_COMPLETE, READ_TOO_LARGE, READ_CLOSED, READ_TIMED_OUT, READ_STOPPED, READ_FAILED };

    // Takes over fd; the destructor closes it.
    ZAVHttpConnection(int fd, int stopFd);
    ~ZAVHttpConnection();
    ZAVHttpConnection(const ZAVHttpConnection&) = delete;
    ZAVHttpConnection& operator=(const ZAVHttpConnection&) = delete;

    // Receives until the head of a request is complete (head gets it, without what follows),
    // at most limit bytes, within timeoutMs in all.
    EReadResult readHead(std::string& head, size_t limit, int timeoutMs);
    // Sends everything; false when the peer is gone, stalls longer than stallMs or the server
    // stops.
    bool sendAll(const void* data, size_t size, int stallMs);
    int socket() const { return m_fd; }
    int lastErrno() const { return m_errno; }

private:
    // 1 ready, 0 timed out, -1 stopped or failed.
    int waitFor(short events, int timeoutMs);

    int m_fd;
    int m_stopFd;
    int m_errno = 0;
};
