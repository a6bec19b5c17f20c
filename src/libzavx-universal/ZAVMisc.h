#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Small services every part of libmediavault uses: the log line, the library-wide last error,
// conversions, text helpers and random values.

// Library error codes (the one library-wide last error).
enum EZavMediaError : int32_t {
    ZAV_SUCCESS = 0,
    ZAV_ERR_OPEN_FILE = 16,
    ZAV_ERR_INVALID_CODE = 256,
    ZAV_ERR_INVALID_SUFFIX = 258,
    ZAV_ERR_INVALID_MEDIA = 259,
    ZAV_ERR_MEDIA_NOT_FOUND = 768,
    ZAV_ERR_SOCKET_ALLOC = 1280,
    ZAV_ERR_SOCKET_BIND = 1281,
};

// Writes "[level name] file: function(): line: " and the formatted message as one line under one
// lock, so threads never interleave. Level 0 (Debug) and below write nothing.
void zavLog(int level, const char* levelName, const char* sourceFile, const char* function, int line,
            const char* format, ...) __attribute__((format(printf, 6, 7)));

#define ZAV_LOG_AT(level, name, ...) zavLog(level, name, __FILE__, __func__, __LINE__, __VA_ARGS__)
#define ZAV_DEBUG(...) ZAV_LOG_AT(0, "Debug", __VA_ARGS__)
#define ZAV_INFO(...) ZAV_LOG_AT(1, "Info", __VA_ARGS__)
#define ZAV_WARN(...) ZAV_LOG_AT(2, "Warn", __VA_ARGS__)
#define ZAV_ERROR(...) ZAV_LOG_AT(3, "Error", __VA_ARGS__)

// Makes path (emptied) the log file, closing an earlier one, and writes the build-time line.
// A null path or a file that cannot be opened leaves no log file: lines go to standard output.
void zavSetLogFile(const char* path);

void zavSetLastError(int32_t code);
int32_t zavLastError();
const char* zavErrorText(int32_t code);

// Each byte as two lower-case hex digits.
std::string hexText(const uint8_t* bytes, size_t count);
// UTF-16 units to UTF-8, ending at the first zero unit. Surrogate pairs become one four-byte
// sequence; a lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(const uint16_t* units, size_t count);
// Every occurrence of from, left to right, replaced by to; the inserted text is not searched.
std::string replaceAll(const std::string& text, const std::string& from, const std::string& to);
// The pieces between any of the delimiter characters, empty pieces included.
std::vector<std::string> splitText(const std::string& text, const std::string& delimiters);

// Decimal number at the start of text (blanks and a sign allowed before the digits, anything
// after them ignored); none when there are no digits or the value does not fit.
std::optional<int64_t> toInt64(const std::string& text);
std::optional<int32_t> toInt32(const std::string& text);

// A random value for the games' choices. Comes from the system's random source unless a test
// installs its own; an empty function restores the system source.
uint32_t randomNumber();
void setRandomSource(std::function<uint32_t()> source);
// length characters of [0-9A-Za-z], always from the system's random source (served names).
std::string randomText(size_t length);

void sleepMilliseconds(int64_t milliseconds);
// Milliseconds of the monotonic clock, for deadlines.
int64_t monotonicMilliseconds();
