#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The answer a request gets for an item of a given length: 200 with the whole item, 206 with
// one range, or 416 when the range lies past the end.
struct ZAVByteRange {
    int status = 200;
    uint64_t first = 0;
    uint64_t last = 0;  // inclusive; meaningless when count is 0
    uint64_t count = 0; // bytes of the body
};

// The head of one HTTP request, as the local media server reads it.
class ZAVHttpRequest
{
public:
    // Parses the head (request line and header fields, up to the empty line). None for a head
    // that is not well formed: a bad request line, a folded or nameless field, a target whose
    // percent-encoding is broken or decodes to a zero byte.
    static std::optional<ZAVHttpRequest> parse(const std::string& head);
    // Where the head ends in received bytes (just past its empty line); npos while incomplete.
    static size_t headEnd(const std::string& received);
    // The whole answer for a status without a body ("404 Not Found").
    static std::string statusAnswer(const std::string& status);

    const std::string& method() const { return m_method; }
    // The request target, percent-decoded (query text included).
    const std::string& path() const { return m_path; }
    // True when there is exactly one Host field naming this machine's loopback server on port:
    // "localhost", "127.0.0.1" or "[::1]", with the port.
    bool hostIs(int port) const;
    // Byte range per RFC 7233 for an item of length bytes. A Range field that is malformed,
    // repeated, asks for several ranges or comes with If-Range is ignored (the whole item).
    ZAVByteRange byteRange(uint64_t length) const;

private:
    bool readField(const std::string& line);

    std::string m_method;
    std::string m_path;
    std::string m_host;
    int m_hostCount = 0;
    std::string m_range;
    int m_rangeCount = 0;
    bool m_ifRange = false;
};
