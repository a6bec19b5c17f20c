/*
 * Finds the end of a request head in received bytes, splits the head into request line and fields,
 * and judges what they ask for. A caller cuts the head with headEnd and gives it to parse, which
 * passes the field lines one by one to readField; hostIs and byteRange later work on the values
 * and counts kept there. Malformed syntax fails in parse, whereas an unusable Range costs nothing
 * but the range: the whole item is sent.
 */
#include "libzavx-universal/server/ZAVHttpRequest.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

namespace {

bool equalsNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && !b[i];
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Refuses an escape that is cut short, has a non-hex digit or is %00. "%41" gives high 4 and low
// 1, hence 4 * 16 + 1 = 65, the letter A.
bool percentDecode(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

bool isTokenChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || std::string("!#$%&'*+-.^_`|~").find(c) != std::string::npos;
}

// Digits only; values too large for 64 bits become the largest value (past any item's end).
std::optional<uint64_t> decimal(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const uint64_t digit = uint64_t(c - '0');
        // Compares before multiplying, so the product cannot wrap. Once at the largest value it
        // stays there, as that value exceeds the bound for every digit.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            value = std::numeric_limits<uint64_t>::max();
        else
            value = value * 10 + digit;
    }
    return value;
}

ZAVByteRange whole(uint64_t length)
{
    return ZAVByteRange{200, 0, length ? length - 1 : 0, length};
}

ZAVByteRange partial(uint64_t first, uint64_t last)
{
    return ZAVByteRange{206, first, last, last - first + 1};
}

ZAVByteRange unsatisfiable()
{
    return ZAVByteRange{416, 0, 0, 0};
}

} // namespace

size_t ZAVHttpRequest::headEnd(const std::string& received)
{
    // An empty line may follow CRLF or a bare LF; the earlier match wins, so bytes after the head
    // cannot move its end. CRLF adds 4 to the position and LF 2.
    const size_t crlf = received.find("\r\n\r\n");
    const size_t lf = received.find("\n\n");
    if (crlf == std::string::npos && lf == std::string::npos)
        return std::string::npos;
    if (lf == std::string::npos || (crlf != std::string::npos && crlf < lf))
        return crlf + 4;
    return lf + 2;
}

std::string ZAVHttpRequest::statusAnswer(const std::string& status)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::optional<ZAVHttpRequest> ZAVHttpRequest::parse(const std::string& head)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < head.size()) {
        size_t end = head.find('\n', start);
        if (end == std::string::npos)
            end = head.size();
        std::string line = head.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_of(std::string("\r\0", 2)) != std::string::npos)
            return std::nullopt;
        lines.push_back(std::move(line));
        start = end + 1;
    }
    // Drops the empty line that ends the head; one in the middle stays and fails in readField for
    // want of a colon.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    if (lines.empty())
        return std::nullopt;

    ZAVHttpRequest request;
    const std::string& requestLine = lines.front();
    // Exactly two spaces must split the line into a non-empty method, a non-empty target and a
    // version starting with "HTTP/1."; when the first space is missing, space2 takes over npos and
    // the line is refused.
    const size_t space1 = requestLine.find(' ');
    const size_t space2 = space1 == std::string::npos ? space1 : requestLine.find(' ', space1 + 1);
    if (space2 == std::string::npos || space1 == 0 || space2 == space1 + 1
        || requestLine.find(' ', space2 + 1) != std::string::npos || requestLine.compare(space2 + 1, 7, "HTTP/1.") != 0)
        return std::nullopt;
    request.m_method = requestLine.substr(0, space1);
    if (!percentDecode(requestLine.substr(space1 + 1, space2 - space1 - 1), request.m_path))
        return std::nullopt;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (!request.readField(lines[i]))
            return std::nullopt;
    }
    return request;
}

bool ZAVHttpRequest::readField(const std::string& line)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    const std::string name = line.substr(0, colon);
    // A folded line starts with a space or tab, and neither is a token character, so it is refused
    // here if it has a colon and above if not.
    for (char c : name) {
        if (!isTokenChar(c))
            return false;
    }
    const std::string value = trimmed(line.substr(colon + 1));
    if (equalsNoCase(name, "host")) {
        // A repeated field overwrites the value but raises the count, by which hostIs refuses it
        // and byteRange ignores it.
        m_host = value;
        ++m_hostCount;
    } else if (equalsNoCase(name, "range")) {
        m_range = value;
        ++m_rangeCount;
    } else if (equalsNoCase(name, "if-range")) {
        m_ifRange = true;
    }
    return true;
}

bool ZAVHttpRequest::hostIs(int port) const
{
    if (m_hostCount != 1)
        return false;
    const std::string suffix = ":" + std::to_string(port);
    // The host must be longer than the suffix, so ":8080" alone fails; "localhost:8080" leaves
    // "localhost" as the name.
    if (m_host.size() <= suffix.size() || m_host.compare(m_host.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string name = m_host.substr(0, m_host.size() - suffix.size());
    return equalsNoCase(name, "localhost") || name == "127.0.0.1" || name == "[::1]";
}

ZAVByteRange ZAVHttpRequest::byteRange(uint64_t length) const
{
    // Without validators of our own an If-Range can never match, so the whole item is sent.
    if (m_rangeCount != 1 || m_ifRange)
        return whole(length);
    const size_t equals = m_range.find('=');
    if (equals == std::string::npos || !equalsNoCase(trimmed(m_range.substr(0, equals)), "bytes"))
        return whole(length);
    const std::string spec = trimmed(m_range.substr(equals + 1));
    const size_t dash = spec.find('-');
    if (dash == std::string::npos || spec.find(',') != std::string::npos)
        return whole(length);
    const std::string firstText = spec.substr(0, dash);
    const std::string lastText = spec.substr(dash + 1);
    // A suffix range counts from the end: for 1000 bytes "-200" gives 800 to 999, and "-5000" is
    // cut to the whole length, sent as 206 with 0 to 999.
    if (firstText.empty()) {
        const auto suffix = decimal(lastText);
        if (!suffix)
            return whole(length);
        if (*suffix == 0 || length == 0)
            return unsatisfiable();
        return partial(length - std::min(*suffix, length), length - 1);
    }
    const auto first = decimal(firstText);
    // An open end stands for the largest value and is clipped below: "500-" of 1000 bytes gives
    // 500 to 999.
    const auto last = lastText.empty() ? std::optional<uint64_t>(std::numeric_limits<uint64_t>::max())
                                       : decimal(lastText);
    if (!first || !last || *last < *first)
        return whole(length);
    // Also catches an empty item, for which length - 1 would wrap around.
    if (*first >= length)
        return unsatisfiable();
    return partial(*first, std::min(*last, length - 1));
}
