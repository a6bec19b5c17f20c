/*
 * Turns printf-style messages into stamped lines and sends each to the debug output and, as
 * UTF-16LE, to a file that is rotated by size. One mutex guards the shared state: the g_ variables
 * and the map of reported failures. WriteLog holds it from the open check to the flush, so lines
 * from several threads stay whole and in order. The helpers that touch this state do not lock, and
 * expect their caller to hold the mutex.
 */
#include "devicehub/DeviceHubLog.h"

#include "platform/DebugOutput.h"
#include "platform/FileHandle.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Thread.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

namespace devicehub {
namespace {

std::mutex& LogMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Kept apart from g_logFile: when the file cannot be opened, the log still counts as open and
// lines go to the debug output alone.
bool g_logOpen = false;
std::FILE* g_logFile = nullptr;
std::string g_logPath;
std::size_t g_logCap = kLogCapBytes;
std::size_t g_logSize = 0;
unsigned long g_session = 0;

// Nodes whose open failure is in the log already, with the error it gave.
std::map<std::string, int>& ReportedFailures()
{
    static std::map<std::string, int> reported;
    return reported;
}

void OpenLogFile()
{
    g_logFile = g_logPath.empty() ? nullptr : std::fopen(g_logPath.c_str(), "ab");
    g_logSize = 0;
    // A stream opened for appending need not stand at the end before its first write, so the seek
    // is needed to learn the size of an existing log.
    if (g_logFile && std::fseek(g_logFile, 0, SEEK_END) == 0) {
        const long at = std::ftell(g_logFile);
        g_logSize = at > 0 ? static_cast<std::size_t>(at) : 0;
    }
}

// The full log becomes its one predecessor and a new one begins. Lock held.
void RotateLog()
{
    std::fclose(g_logFile);
    std::rename(g_logPath.c_str(), (g_logPath + ".1").c_str());
    // If the rename failed, this opens the old file again and lines are appended to it.
    OpenLogFile();
}

TLogStamp CurrentStamp()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    TLogStamp stamp;
    stamp.year = static_cast<unsigned>(local.tm_year + 1900);
    stamp.month = static_cast<unsigned>(local.tm_mon + 1);
    stamp.day = static_cast<unsigned>(local.tm_mday);
    stamp.hour = static_cast<unsigned>(local.tm_hour);
    stamp.minute = static_cast<unsigned>(local.tm_min);
    stamp.second = static_cast<unsigned>(local.tm_sec);
    stamp.millisecond = static_cast<unsigned>(now.tv_nsec / 1000000);
    stamp.session = g_session;
    stamp.process = platform::CurrentProcessId();
    stamp.thread = platform::CurrentThreadId();
    return stamp;
}

// Length of the UTF-8 sequence starting at text[i] and its code point; 0 when invalid.
std::size_t DecodeUtf8(const std::string& text, std::size_t i, char32_t* codePoint)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits give the length: 0 means one byte, 110 two, 1110 three and 11110
    // four. A continuation byte cannot start a sequence and gives 0.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    // The mask keeps the lead's value bits, 0x7F >> 3 = 0x0F for three bytes. E2 82 AC goes 0x2,
    // 0x82, 0x20AC.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // Indexed by length, this refuses overlong forms: C0 80 would decode to 0, below the 0x80 that
    // two bytes must reach.
    static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *codePoint = value;
    return length;
}

void PutUnit(std::string& out, char32_t unit)
{
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

} // namespace

std::string OneLogLine(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c < 0x20 || c == 0x7F; }, '?');
    return text;
}

std::string Utf8ToUtf16Le(const std::string& text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        // Stays in place when decoding fails. Only one byte is then skipped, so a valid character
        // right after a bad byte is still read.
        char32_t value = 0xFFFD;
        std::size_t length = DecodeUtf8(text, i, &value);
        i += length == 0 ? 1 : length;
        if (value >= 0x10000) {
            // Makes a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and
            // lower ten bits 0x200 give DE00.
            value -= 0x10000;
            PutUnit(out, 0xD800 + (value >> 10));
            PutUnit(out, 0xDC00 + (value & 0x3FF));
        } else {
            PutUnit(out, value);
        }
    }
    return out;
}

std::string FormatLogLine(const TLogStamp& s, const std::string& message)
{
    char head[160];
    std::snprintf(head, sizeof(head), "<%u-%02u-%02u %02u:%02u:%02u::%03u>-[%lu]-[%lu]-[%lu]-{ ", s.year, s.month,
                  s.day, s.hour, s.minute, s.second, s.millisecond, s.session, s.process, s.thread);
    return head + message + " }\r\n";
}

void LogOpenFailureOnce(const char* what, const std::string& node, int error)
{
    {
        std::lock_guard<std::mutex> lock(LogMutex());
        const auto found = ReportedFailures().find(node);
        if (found != ReportedFailures().end() && found->second == error)
            return;
        ReportedFailures()[node] = error;
    }
    // Runs after the lock is released, because WriteLog takes the same mutex and a std::mutex
    // cannot be locked twice by one thread.
    WriteLog("%s %s Fail: %s", what, OneLogLine(node).c_str(), platform::ErrorText(error).c_str());
}

void ForgetOpenFailure(const std::string& node)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    ReportedFailures().erase(node);
}

void InitLog()
{
    const std::string dir = platform::ProgramDir();
    // An empty path opens no file.
    InitLogFile(dir.empty() ? std::string() : dir + "/devicehub.log", kLogCapBytes);
}

void InitLogFile(const std::string& path, std::size_t capBytes)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    g_logOpen = true;
    // While a file is open, a further call keeps that file, its path and its cap.
    if (!g_logFile) {
        g_logPath = path;
        g_logCap = capBytes;
        OpenLogFile();
    }
    g_session = platform::CurrentSessionId();
}

void CloseLog()
{
    std::lock_guard<std::mutex> lock(LogMutex());
    g_logOpen = false;
    if (g_logFile)
        std::fclose(g_logFile);
    g_logFile = nullptr;
}

void WriteLog(const char* format, ...)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    if (!g_logOpen || !format)
        return;
    va_list args;
    va_start(args, format);
    va_list measure;
    // The measuring pass uses up its argument list, so the second pass needs one of its own.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::vector<char> message(length > 0 ? static_cast<std::size_t>(length) + 1 : 1);
    if (length > 0)
        std::vsnprintf(message.data(), message.size(), format, args);
    va_end(args);
    if (length <= 0)
        return;
    const std::string line = FormatLogLine(CurrentStamp(),
                                           std::string(message.data(), static_cast<std::size_t>(length)));
    platform::DebugOutput(line.substr(0, line.size() - 2));
    const std::string wide = Utf8ToUtf16Le(line);
    // Sizes are UTF-16 bytes, so 100 ASCII characters count as 200. A line larger than the cap
    // still goes into an empty file, as rotating would gain nothing.
    if (g_logFile && g_logSize > 0 && g_logSize + wide.size() > g_logCap)
        RotateLog();
    if (g_logFile) {
        std::fwrite(wide.data(), 1, wide.size(), g_logFile);
        std::fflush(g_logFile);
        g_logSize += wide.size();
    }
}

} // namespace devicehub
