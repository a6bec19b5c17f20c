#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One accepted connection of the local media server. Every wait has a time-out and also ends
// when the server's stop descriptor becomes readable, so a silent or stalled client can hold a
// consumer only for a bounded time and never delays a stop. Sends never raise SIGPIPE.
class ZAVHttpConnection
{
public:
    enum EReadResult { READ_COMPLETE, READ_TOO_LARGE, READ_CLOSED, READ_TIMED_OUT, READ_STOPPED, READ_FAILED };

    // Blocks SIGPIPE for the calling thread (a server thread): sendfile, unlike send, has no
    // flag against it, and a client that hangs up must not end the host process.
    static void blockBrokenPipeSignal();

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
    // more: further bytes follow at once, so the kernel may hold these for one segment.
    bool sendAll(const void* data, size_t size, int stallMs, bool more = false);
    // Sends count bytes of the file from offset without moving its position. unsupported
    // is set (nothing sent) when the file cannot be sent this way.
    bool sendFile(int fileFd, uint64_t offset, uint64_t count, int stallMs, bool& unsupported);
    int socket() const { return m_fd; }
    int lastErrno() const { return m_errno; }

private:
    // 1 ready, 0 timed out, -1 stopped or failed.
    int waitFor(short events, int timeoutMs);
    // False, with the reason in lastErrno, when the socket takes no data within stallMs.
    bool awaitWritable(int stallMs);

    int m_fd;
    int m_stopFd;
    int m_errno = 0;
};
