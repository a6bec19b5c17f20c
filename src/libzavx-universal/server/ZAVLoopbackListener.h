#pragma once

#include <vector>

// The listening sockets of the local media server: 127.0.0.1 on a port the system chooses and
// ::1 on the same port, since "localhost" may resolve to either. Without IPv6 on the loopback
// interface only the IPv4 socket listens.
class ZAVLoopbackListener
{
public:
    enum EOpenResult { OPENED, SOCKET_FAILED, BIND_FAILED };

    ZAVLoopbackListener() = default;
    ~ZAVLoopbackListener();
    ZAVLoopbackListener(const ZAVLoopbackListener&) = delete;
    ZAVLoopbackListener& operator=(const ZAVLoopbackListener&) = delete;

    // errorNumber receives errno of a failure.
    EOpenResult open(int& errorNumber);
    void close();
    int port() const { return m_port; }
    // The listening sockets (non-blocking; accepted sockets inherit TCP_NODELAY).
    std::vector<int> sockets() const;

private:
    EOpenResult openOnce(int& errorNumber);

    int m_ipv4 = -1;
    int m_ipv6 = -1;
    int m_port = 0;
};
