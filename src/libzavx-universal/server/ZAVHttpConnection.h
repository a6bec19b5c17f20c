#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One connection of the local media server whose request head the master has read. Every
// send ends by the connection's deadline and also when the server's stop descriptor becomes
// readable, so a slow or stalled client holds a consumer only for a bounded time and never
// delays a stop. Sends never raise SIGPIPE.
class ZAVHttpConnection
{
public:
    // Blocks SIGPIPE for the calling thread (a server thread): sendfile, unlike send, has no
    // flag against it, and a client that hangs up must not end the host process.
    static void blockBrokenPipeSignal();

    // Takes over fd; the destructor closes it.
    ZAVHttpConnection(int fd, int stopFd);
    ~ZAVHttpConnection();
    ZAVHttpConnection(const ZAVHttpConnection&) = delete;
    ZAVHttpConnection& operator=(const ZAVHttpConnection&) = delete;

    // Every later send must be done by this time (monotonicMilliseconds).
    void setDeadline(int64_t deadlineMs) { m_deadline = deadlineMs; }
    // Sends everything; false when the peer is gone, the deadline passes or the server stops.
    // more: further bytes follow at once, so the kernel may hold these for one segment.
    bool sendAll(const void* data, size_t size, bool more = false);
    // Sends count bytes of the file from offset without moving its position. unsupported
    // is set (nothing sent) when the file cannot be sent this way.
    bool sendFile(int fileFd, uint64_t offset, uint64_t count, bool& unsupported);
    int socket() const { return m_fd; }
    int lastErrno() const { return m_errno; }

private:
    // False, with the reason in lastErrno, when the socket takes no data by the deadline.
    bool awaitWritable();

    int m_fd;
    int m_stopFd;
    int64_t m_deadline = 0;
    int m_errno = 0;
};
