/*
 * Opens the pair of loopback sockets on one port. openOnce lets the system pick a port for IPv4,
 * reads it back and asks for the same one on IPv6; open repeats that while the address is in use.
 * Closing sets each descriptor to -1 and the port to 0, so close may run more than once.
 */
#include "libzavx-universal/server/ZAVLoopbackListener.h"

#include "libzavx-universal/ZAVMisc.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int kBacklog = SOMAXCONN;
const int kPortAttempts = 16;

void closeSocket(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Accepted sockets inherit TCP_NODELAY from the listener, so it costs no call per connection.
int listeningSocket(int family)
{
    // Non-blocking, since several threads may see one connection arrive and the accept of those
    // that come late must not hang.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    if (fd >= 0)
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    return fd;
}

} // namespace

ZAVLoopbackListener::~ZAVLoopbackListener()
{
    close();
}

void ZAVLoopbackListener::close()
{
    closeSocket(m_ipv4);
    closeSocket(m_ipv6);
    m_port = 0;
}

// The IPv6 socket may find the port the system gave the IPv4 one taken; another port is tried.
ZAVLoopbackListener::EOpenResult ZAVLoopbackListener::open(int& errorNumber)
{
    EOpenResult result = BIND_FAILED;
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        result = openOnce(errorNumber);
        // Just an address in use is tried again, up to 16 attempts in all; another error is
        // returned at once.
        if (result != BIND_FAILED || errorNumber != EADDRINUSE)
            break;
    }
    return result;
}

ZAVLoopbackListener::EOpenResult ZAVLoopbackListener::openOnce(int& errorNumber)
{
    close();
    m_ipv4 = listeningSocket(AF_INET);
    if (m_ipv4 < 0) {
        errorNumber = errno;
        return SOCKET_FAILED;
    }
    sockaddr_in address4{};
    address4.sin_family = AF_INET;
    address4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size4 = sizeof(address4);
    // The port was left 0, so bind picks a free one and getsockname writes it into address4.
    if (::bind(m_ipv4, reinterpret_cast<sockaddr*>(&address4), sizeof(address4)) != 0
        || ::getsockname(m_ipv4, reinterpret_cast<sockaddr*>(&address4), &size4) != 0
        || ::listen(m_ipv4, kBacklog) != 0) {
        errorNumber = errno;
        close();
        return BIND_FAILED;
    }
    m_port = ntohs(address4.sin_port);

    m_ipv6 = listeningSocket(AF_INET6);
    if (m_ipv6 < 0)
        return OPENED; // no IPv6 on this machine
    const int only = 1;
    ::setsockopt(m_ipv6, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof(only));
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_addr = in6addr_loopback;
    address6.sin6_port = htons(static_cast<uint16_t>(m_port));
    if (::bind(m_ipv6, reinterpret_cast<sockaddr*>(&address6), sizeof(address6)) != 0
        || ::listen(m_ipv6, kBacklog) != 0) {
        errorNumber = errno;
        // A taken port gives up both sockets for a new attempt, whereas another error leaves the
        // IPv4 socket listening alone and still counts as OPENED.
        if (errorNumber == EADDRINUSE) {
            close();
            return BIND_FAILED;
        }
        ZAV_INFO("no IPv6 loopback listener: %d\n", errorNumber);
        closeSocket(m_ipv6);
    }
    return OPENED;
}

std::vector<int> ZAVLoopbackListener::sockets() const
{
    std::vector<int> out;
    for (int fd : {m_ipv4, m_ipv6}) {
        if (fd >= 0)
            out.push_back(fd);
    }
    return out;
}
