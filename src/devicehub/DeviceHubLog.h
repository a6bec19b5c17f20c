#pragma once

#include <cstddef>
#include <string>

// devicehub's log: "devicehub.log" beside the program, appended as UTF-16LE text without a
// byte-order mark, one line per message, each line also going to the debugger output (standard
// error). WriteLog may be called from any thread; it does nothing before InitLog and after CloseLog.
// A line that would take the file past its cap first moves it to "devicehub.log.1" (replacing the
// one before), so the log and its predecessor hold at most twice the cap.
namespace devicehub {

constexpr std::size_t kLogCapBytes = 4 * 1024 * 1024;

struct TLogStamp {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    unsigned long session = 0, process = 0, thread = 0;
};

void InitLog();
// The log at path with its cap (tests use a small one).
void InitLogFile(const std::string& path, std::size_t capBytes);
void CloseLog();
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A node that a scan cannot open: one line naming it and the reason, then nothing until it opened
// once (ForgetOpenFailure) or fails for another reason.
void LogOpenFailureOnce(const char* what, const std::string& node, int error);
void ForgetOpenFailure(const std::string& node);

// "<y-MM-dd hh:mm:ss::zzz>-[session]-[process]-[thread]-{ message }\r\n"
std::string FormatLogLine(const TLogStamp& stamp, const std::string& message);
// UTF-8 to UTF-16LE; bytes that are not valid UTF-8 become U+FFFD.
std::string Utf8ToUtf16Le(const std::string& text);
// Text from outside (a pen's serial) as part of one log line: control characters become '?'.
std::string OneLogLine(std::string text);

} // namespace devicehub
