// Request heads of the local media server: parsing, Host check and byte ranges (RFC 7233).
#include "libzavx-universal/server/ZAVHttpRequest.h"

#include <gtest/gtest.h>

namespace {

// Fields have to bring their own line ends, because only the blank line that closes the head is
// added here. Empty fields give a head with a request line and nothing else.
std::string head(const std::string& requestLine, const std::string& fields = "Host: localhost:8080\r\n")
{
    return requestLine + "\r\n" + fields + "\r\n";
}

TEST(ZAVHttpRequest, ParsesRequestLineAndDecodesTarget)
{
    struct Case {
        std::string head;
        bool ok;
        std::string method;
        std::string path;
    };
    // A good target is percent-decoded, so %2F becomes a slash, and the query stays part of the
    // path. Bare line feeds are accepted as line ends. Refused are doubled spaces, extra or absent
    // words, broken escapes, a decoded zero byte, folded lines and field names that are empty or
    // contain a space.
    const Case cases[] = {
        {head("GET /abc.mp3 HTTP/1.1"), true, "GET", "/abc.mp3"},
        {head("GET /a%20b%2Fc.png HTTP/1.1"), true, "GET", "/a b/c.png"},
        {head("GET /name.mp3?x=1 HTTP/1.1"), true, "GET", "/name.mp3?x=1"},
        {head("HEAD /abc.mp3 HTTP/1.0"), true, "HEAD", "/abc.mp3"},
        {"GET /lf.mp3 HTTP/1.1\nHost: localhost:1\n\n", true, "GET", "/lf.mp3"},
        {head("GET  /abc.mp3 HTTP/1.1"), false, "", ""},
        {head("GET /abc.mp3"), false, "", ""},
        {head("GET /abc.mp3 HTTP/1.1 extra"), false, "", ""},
        {head("GET /abc.mp3 SPDY/3"), false, "", ""},
        {head("GET /bad%2 HTTP/1.1"), false, "", ""},
        {head("GET /bad%zz HTTP/1.1"), false, "", ""},
        {head("GET /nul%00.mp3 HTTP/1.1"), false, "", ""},
        {head("GET /a HTTP/1.1", " folded: value\r\n"), false, "", ""},
        {head("GET /a HTTP/1.1", "Bad Name: value\r\n"), false, "", ""},
        {head("GET /a HTTP/1.1", ": nameless\r\n"), false, "", ""},
        {"", false, "", ""},
        {"\r\n\r\n", false, "", ""},
    };
    for (const Case& c : cases) {
        const auto request = ZAVHttpRequest::parse(c.head);
        // This has to stop the test on a mismatch, because the lines below read through the
        // optional.
        ASSERT_EQ(request.has_value(), c.ok) << c.head;
        if (c.ok) {
            EXPECT_EQ(request->method(), c.method) << c.head;
            EXPECT_EQ(request->path(), c.path) << c.head;
        }
    }
}

// The result is the offset just behind the blank line, where a body would start: 14 characters
// plus two CRLF pairs give 18, and with bare line feeds 16. A head whose blank line hasn't arrived
// yet gives npos, even if its last field is complete.
TEST(ZAVHttpRequest, FindsTheEndOfTheHead)
{
    EXPECT_EQ(ZAVHttpRequest::headEnd("GET / HTTP/1.1\r\nHost: a\r\n"), std::string::npos);
    EXPECT_EQ(ZAVHttpRequest::headEnd("GET / HTTP/1.1\r\n\r\nBODY"), 18u);
    EXPECT_EQ(ZAVHttpRequest::headEnd("GET / HTTP/1.1\n\nBODY"), 16u);
}

TEST(ZAVHttpRequest, AcceptsOnlyLoopbackHostsOnTheServersPort)
{
    struct Case {
        std::string fields;
        bool ok;
    };
    const Case cases[] = {
        {"Host: localhost:8080\r\n", true},
        {"host:LocalHost:8080\r\n", true},
        {"Host: 127.0.0.1:8080\r\n", true},
        {"Host: [::1]:8080\r\n", true},
        {"Host: localhost:8081\r\n", false},
        {"Host: localhost\r\n", false},
        {"Host: evil.example:8080\r\n", false},
        {"Host: localhost.evil.example:8080\r\n", false},
        {"Host: 127.0.0.2:8080\r\n", false},
        {"Host: :8080\r\n", false},
        {"", false},
        {"Host: localhost:8080\r\nHost: localhost:8080\r\n", false},
    };
    for (const Case& c : cases) {
        const auto request = ZAVHttpRequest::parse(head("GET / HTTP/1.1", c.fields));
        // Parsing succeeds with no Host field or with two of them. The refusal comes from hostIs,
        // so a server has to call it for itself.
        ASSERT_TRUE(request) << c.fields;
        EXPECT_EQ(request->hostIs(8080), c.ok) << c.fields;
    }
}

TEST(ZAVHttpRequest, ResolvesByteRangesAsHttpDoes)
{
    struct Case {
        std::string fields;
        uint64_t length;
        int status;
        uint64_t first;
        uint64_t last;
        uint64_t count;
    };
    const uint64_t L = 1000;
    // A range that is well formed but lies outside the content gives 416, while one that is
    // malformed, multiple, in another unit or joined by If-Range is ignored and gives the whole
    // content with 200. Both ends count, so 100-199 is 100 bytes. The form -500 means the last 500
    // bytes, 500 to 999, and an end past the content is cut to 999. A start too large for 64 bits
    // must give 416 and not wrap round to a small number.
    const Case cases[] = {
        {"", L, 200, 0, 999, 1000},
        {"Range: bytes=0-0\r\n", L, 206, 0, 0, 1},
        {"Range: bytes=999-999\r\n", L, 206, 999, 999, 1},
        {"Range: bytes=100-199\r\n", L, 206, 100, 199, 100},
        {"Range: bytes=100-\r\n", L, 206, 100, 999, 900},
        {"Range: bytes=-500\r\n", L, 206, 500, 999, 500},
        {"Range: bytes=-5000\r\n", L, 206, 0, 999, 1000},
        {"Range: bytes=900-5000\r\n", L, 206, 900, 999, 100},
        {"range: BYTES = 10-19\r\n", L, 206, 10, 19, 10},
        {"Range: bytes=1000-\r\n", L, 416, 0, 0, 0},
        {"Range: bytes=5000-6000\r\n", L, 416, 0, 0, 0},
        {"Range: bytes=99999999999999999999999-\r\n", L, 416, 0, 0, 0},
        {"Range: bytes=-0\r\n", L, 416, 0, 0, 0},
        {"Range: bytes=5-3\r\n", L, 200, 0, 999, 1000},
        {"Range: bytes=a-b\r\n", L, 200, 0, 999, 1000},
        {"Range: bytes=-\r\n", L, 200, 0, 999, 1000},
        {"Range: bytes=0-1,5-6\r\n", L, 200, 0, 999, 1000},
        {"Range: items=0-1\r\n", L, 200, 0, 999, 1000},
        {"Range: bytes=0-1\r\nRange: bytes=2-3\r\n", L, 200, 0, 999, 1000},
        {"If-Range: \"x\"\r\nRange: bytes=0-1\r\n", L, 200, 0, 999, 1000},
        {"X-Range: bytes=0-1\r\n", L, 200, 0, 999, 1000},
        {"", 0, 200, 0, 0, 0},
        {"Range: bytes=0-0\r\n", 0, 416, 0, 0, 0},
        {"Range: bytes=-1\r\n", 0, 416, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto request = ZAVHttpRequest::parse(head("GET / HTTP/1.1", "Host: localhost:1\r\n" + c.fields));
        ASSERT_TRUE(request) << c.fields;
        const ZAVByteRange range = request->byteRange(c.length);
        EXPECT_EQ(range.status, c.status) << c.fields << " of " << c.length;
        EXPECT_EQ(range.count, c.count) << c.fields << " of " << c.length;
        // An empty result has no first or last byte, since an inclusive end can't express zero
        // bytes. The zeros in the table are fillers there and aren't compared.
        if (range.count) {
            EXPECT_EQ(range.first, c.first) << c.fields;
            EXPECT_EQ(range.last, c.last) << c.fields;
        }
    }
}

} // namespace
