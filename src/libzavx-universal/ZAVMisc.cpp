/*
 * Implements the process-wide helpers for logging, the last error, text and number conversion,
 * random values and time. The log file and the replaceable random source are shared between
 * threads, each under its own mutex, while the last error is a single atomic. Some functions build
 * on others: zavSetLogFile writes its first line through zavLog, which takes the log mutex itself,
 * and toInt32 narrows what toInt64 has parsed.
 */
#include "libzavx-universal/ZAVMisc.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/random.h>

namespace {

std::mutex g_logMutex;
FILE* g_logFile = nullptr;
// One value for the whole process, not one per thread: an error stored by another thread replaces
// it.
std::atomic<int32_t> g_lastError{0};
std::mutex g_randomMutex;
std::function<uint32_t()> g_randomSource;

const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

uint32_t systemRandom()
{
    uint32_t value = 0;
    size_t done = 0;
    auto* out = reinterpret_cast<uint8_t*>(&value);
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on at the first byte still unfilled.
    while (done < sizeof(value)) {
        ssize_t n = getrandom(out + done, sizeof(value) - done, 0);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (errno != EINTR)
            break;
    }
    return value;
}

std::string formatText(const char* format, va_list args)
{
    va_list copy;
    // The first vsnprintf only measures, but it uses up the argument list it is given, so it gets
    // a copy and args stays usable for the real formatting. The text has one extra byte for the
    // terminating zero, which the final resize cuts off again.
    va_copy(copy, args);
    const int needed = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0)
        return std::string();
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(needed));
    return text;
}

// The size of cp selects a sequence of one to four bytes; each byte after the first carries six
// bits. For example, U+20AC takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

void zavLog(int level, const char* levelName, const char* sourceFile, const char* function, int line,
            const char* format, ...)
{
    if (level <= 0)
        return;
    const char* slash = std::strrchr(sourceFile, '/');
    const char* file = slash ? slash + 1 : sourceFile;
    va_list args;
    va_start(args, format);
    // Formatted before the lock is taken, so other threads wait only for the write itself.
    const std::string message = formatText(format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_logMutex);
    FILE* out = g_logFile ? g_logFile : stdout;
    std::fprintf(out, "[%s] %s: %s(): %d: %s", levelName, file, function, line, message.c_str());
    // Flushed after each line, so the lines already logged reach the file even if the process ends
    // abruptly.
    if (g_logFile)
        std::fflush(g_logFile);
}

void zavSetLogFile(const char* path)
{
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        if (g_logFile)
            std::fclose(g_logFile);
        g_logFile = path ? std::fopen(path, "we") : nullptr;
    }
    // Must stay outside the block above: zavLog locks g_logMutex too, and locking it twice from
    // one thread would deadlock.
    if (path)
        ZAV_INFO("LibZOZU: compile time: %s %s\n", __DATE__, __TIME__);
}

void zavSetLastError(int32_t code)
{
    g_lastError.store(code);
}

int32_t zavLastError()
{
    return g_lastError.load();
}

const char* zavErrorText(int32_t code)
{
    switch (code) {
    case ZAV_SUCCESS:
        return "Success";
    case ZAV_ERR_OPEN_FILE:
        return "Unable to open file";
    case ZAV_ERR_INVALID_CODE:
        return "Invalid zav-code";
    case ZAV_ERR_INVALID_SUFFIX:
        return "Invalid suffix of code";
    case ZAV_ERR_INVALID_MEDIA:
        return "Invalid media file";
    case ZAV_ERR_MEDIA_NOT_FOUND:
        return "Corresponding media file is not found";
    case ZAV_ERR_SOCKET_ALLOC:
        return "Failed for web server to allocate socket";
    case ZAV_ERR_SOCKET_BIND:
        return "Failed for web server to binds socket";
    default:
        return "Unknown error";
    }
}

std::string hexText(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::string utf16ToUtf8(const uint16_t* units, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count && units[i] != 0; ++i) {
        const uint32_t unit = units[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // The bound on i + 1 keeps a high surrogate in the last unit from reading past the array.
        // For the pair D83D DE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600, and the extra
        // increment skips the second unit.
        if (high && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else {
            appendUtf8(out, (high || low) ? 0xFFFD : unit);
        }
    }
    return out;
}

std::string replaceAll(const std::string& text, const std::string& from, const std::string& to)
{
    // An empty search text would match at every position without moving start forward, so the loop
    // would not end.
    if (from.empty())
        return text;
    std::string out;
    size_t start = 0;
    for (size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, start)) {
        out.append(text, start, hit - start);
        out += to;
        // The search resumes behind the match, so matches do not overlap: replacing "aa" by "b" in
        // "aaa" gives "ba".
        start = hit + from.size();
    }
    out.append(text, start, std::string::npos);
    return out;
}

std::vector<std::string> splitText(const std::string& text, const std::string& delimiters)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t hit = text.find_first_of(delimiters); hit != std::string::npos;
         hit = text.find_first_of(delimiters, start)) {
        pieces.push_back(text.substr(start, hit - start));
        start = hit + 1;
    }
    // The rest after the last delimiter is added even when empty, so the result has at least one
    // piece: "a,,b" split at "," gives "a", "" and "b", and an empty text gives one empty piece.
    pieces.push_back(text.substr(start));
    return pieces;
}

std::optional<int64_t> toInt64(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return std::nullopt;
    uint64_t value = 0;
    // The negative range reaches one further than the positive one, so INT64_MIN can be parsed as
    // well.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = uint64_t(text[i] - '0');
        // Tests value * 10 + digit <= limit without computing it, as the product could wrap. With
        // 922337203685477580 read so far and the positive limit, a next digit 7 is accepted and 8
        // is refused.
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // Negated while still unsigned, because the magnitude of INT64_MIN does not fit in int64_t.
    return negative ? int64_t(0 - value) : int64_t(value);
}

std::optional<int32_t> toInt32(const std::string& text)
{
    const std::optional<int64_t> value = toInt64(text);
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

uint32_t randomNumber()
{
    std::lock_guard<std::mutex> lock(g_randomMutex);
    // The installed source runs with the mutex held. It must not call randomNumber or
    // setRandomSource, which would lock the same mutex again.
    return g_randomSource ? g_randomSource() : systemRandom();
}

void setRandomSource(std::function<uint32_t()> source)
{
    std::lock_guard<std::mutex> lock(g_randomMutex);
    g_randomSource = std::move(source);
}

std::string randomText(size_t length)
{
    // Values at or above the last whole multiple of 62 are drawn again, so every character is
    // equally likely.
    const uint32_t limit = UINT32_MAX - (UINT32_MAX % 62);
    std::string text;
    text.reserve(length);
    while (text.size() < length) {
        const uint32_t value = systemRandom();
        // The limit works out to 4294967292, which is 62 * 69273666, so just the top four values
        // of the 32-bit range are rejected.
        if (value < limit)
            text += kAlphabet[value % 62];
    }
    return text;
}

int64_t monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleepMilliseconds(int64_t milliseconds)
{
    if (milliseconds <= 0)
        return;
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the unslept time back into wait when a signal interrupts it, so repeating
    // the call sleeps only the remainder.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}
