/*
 * Sends a hand-built HTTP request to a server on this machine and splits the reply into status,
 * headers and body. Exchange runs the whole path: connect, send, read until the peer closes or
 * falls silent, then parse. GetRequest supplies request text for it, and TargetOf cuts the target
 * out of a full URL. A failed connection or an unrecognised reply gives an answer with status 0.
 */
#pragma once

#include <arpa/inet.h>
#include <cctype>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// A plain HTTP client for the media server tests: raw bytes over a loopback socket.
namespace mvtest {

struct HttpAnswer {
    int status = 0;                             // 0 when no status line came back
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// A connected loopback socket (IPv4 or IPv6), or -1.
inline int ConnectLoopback(int port, bool ipv6 = false)
{
    // SOCK_CLOEXEC keeps the socket from leaking into programs the test process may start.
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int rc;
    if (ipv6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // INADDR_LOOPBACK is in host byte order and needs htonl, whereas in6addr_loopback above is
        // already in network order.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    }
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool SendText(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // send may take only part of the text, so the loop resumes at done. MSG_NOSIGNAL turns a
        // closed connection into an error return, where SIGPIPE would end the test process.
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Everything the peer sends until it closes, or until timeoutMs passes without data.
inline std::string ReceiveAll(int fd, int timeoutMs = 10000)
{
    std::string data;
    char buffer[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The timeout applies to each wait, not to the whole transfer. A timeout or an error ends
        // the loop, and the bytes received so far are still returned.
        if (::poll(&p, 1, timeoutMs) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    return data;
}

inline HttpAnswer ParseAnswer(const std::string& raw)
{
    HttpAnswer answer;
    const size_t end = raw.find("\r\n\r\n");
    // Rejects replies with another protocol version or an unfinished header block, leaving status
    // at 0.
    if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos)
        return answer;
    answer.status = std::stoi(raw.substr(9, 3));
    size_t line = raw.find("\r\n") + 2;
    // The last header's line break is also the start of the blank-line sequence at end, so find
    // succeeds for each field and the step past it ends the loop.
    while (line < end) {
        const size_t next = raw.find("\r\n", line);
        const std::string field = raw.substr(line, next - line);
        const size_t colon = field.find(':');
        std::string name = field.substr(0, colon);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Skips the colon and the space after it: "Content-Length: 5" is stored as "5". A repeated
        // name keeps its last value.
        answer.headers[name] = colon == std::string::npos ? "" : field.substr(colon + 2);
        line = next + 2;
    }
    answer.body = raw.substr(end + 4);
    return answer;
}

// Each header line in extra must bring its own "\r\n", since only the closing blank line is added
// after it. No Connection header is sent, so ReceiveAll waits for the server to close or for its
// timeout.
inline std::string GetRequest(const std::string& target, int port, const std::string& extra = "",
                              const std::string& method = "GET")
{
    return method + " " + target + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\nUser-Agent: mvtest\r\n"
           + extra + "\r\n";
}

// Sends raw request bytes and reads the whole answer.
inline HttpAnswer Exchange(int port, const std::string& request, bool ipv6 = false)
{
    const int fd = ConnectLoopback(port, ipv6);
    if (fd < 0)
        return HttpAnswer{};
    // The result is not checked, because a server may answer before it has taken the whole
    // request, and that answer may still be readable.
    SendText(fd, request);
    const std::string raw = ReceiveAll(fd);
    ::close(fd);
    return ParseAnswer(raw);
}

// The target part of a stream URL ("/name.ext").
inline std::string TargetOf(const std::string& url)
{
    const size_t slash = url.find('/', std::string("http://").size());
    return slash == std::string::npos ? std::string() : url.substr(slash);
}

} // namespace mvtest
