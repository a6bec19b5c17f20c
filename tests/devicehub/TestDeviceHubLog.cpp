/*
 * Checks the hub's log from the text of one line up to the files on disk. Formatting, UTF-16
 * conversion and throttling are tested on plain values, with time passed in rather than waited
 * for. The file tests share the process-wide log: they point it at a path with InitLogFile, cause
 * lines to be written, and call CloseLog before they measure or read the result. Files hold two
 * bytes per UTF-16 unit, which matters for sizes and for searching the text.
 */
#include "devicehub/DeviceHubLog.h"
#include "devicehub/TLogThrottle.h"
#include "devicehub/transport/SerialDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

using devicehub::FormatLogLine;
using devicehub::TLogStamp;
using devicehub::Utf8ToUtf16Le;

// Each stamp value is shorter than its padded width, so month 3 must come out as 03 and
// millisecond 9 as 009, while session 12 keeps its two digits.
TEST(DeviceHubLog, LineFormatPadsTimeFieldsOnly)
{
    TLogStamp stamp;
    stamp.year = 2024;
    stamp.month = 3;
    stamp.day = 7;
    stamp.hour = 4;
    stamp.minute = 5;
    stamp.second = 6;
    stamp.millisecond = 9;
    stamp.session = 12;
    stamp.process = 345;
    stamp.thread = 6789;
    EXPECT_EQ(FormatLogLine(stamp, "IpcCore Start"),
              "<2024-03-07 04:05:06::009>-[12]-[345]-[6789]-{ IpcCore Start }\r\n");
}

TEST(DeviceHubLog, Utf16LittleEndianWithoutByteOrderMark)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::string utf16;
    };
    // Expected values carry explicit lengths because a zero byte would otherwise end the string.
    // For the pair, U+1F600 minus 0x10000 is 0xF600, which splits into D83D and DE00, stored low
    // byte first as 3D D8 00 DE. Malformed input yields one U+FFFD per bad byte, so the three-byte
    // encoded surrogate gives three. The stray continuation literal is split so that the "a" is
    // not read as part of the hex escape.
    const Case cases[] = {
        {"ascii", "A<", std::string("A\0<\0", 4)},
        {"two bytes", "\xC3\xA9", std::string("\xE9\0", 2)},
        {"three bytes", "\xE2\x82\xAC", std::string("\xAC\x20", 2)},
        {"surrogate pair", "\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)},
        {"stray continuation",
         "\x80"
         "a",
         std::string("\xFD\xFF"
                     "a\0",
                     4)},
        {"overlong", "\xC0\xAF", std::string("\xFD\xFF\xFD\xFF", 4)},
        {"truncated", "\xE2\x82", std::string("\xFD\xFF\xFD\xFF", 4)},
        {"encoded surrogate", "\xED\xA0\x80", std::string("\xFD\xFF\xFD\xFF\xFD\xFF", 6)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToUtf16Le(c.utf8), c.utf16) << c.name;
}

namespace {

std::string LogFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

long FileSize(const std::string& path)
{
    struct stat st {
    };
    // -1 tells an absent file from an empty one, which gives 0.
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

} // namespace

// A flood of lines keeps the log and its one predecessor under the cap each.
TEST(DeviceHubLog, FileIsCappedWithOnePredecessor)
{
    const std::string path = LogFolder() + "/devicehub.log";
    constexpr std::size_t kCap = 4096;
    devicehub::InitLogFile(path, kCap);
    // The message alone is over 50 characters, so 2000 lines far exceed the 8192 bytes that two
    // capped files can hold, and the log has to roll over repeatedly.
    for (int i = 0; i < 2000; ++i)
        devicehub::WriteLog("IpcCore Processed[Request=%d ProcessId=%u ThreadId=%u]", 5, 42u, static_cast<unsigned>(i));
    devicehub::CloseLog();
    EXPECT_GT(FileSize(path), 0);
    EXPECT_LE(FileSize(path), static_cast<long>(kCap));
    // More than half full (over 2048 bytes) shows that the log was not rolled over long before
    // reaching its cap.
    EXPECT_GT(FileSize(path + ".1"), static_cast<long>(kCap) / 2);
    EXPECT_LE(FileSize(path + ".1"), static_cast<long>(kCap));
    EXPECT_EQ(FileSize(path + ".2"), -1);
}

TEST(DeviceHubLog, ThrottleLetsOneLineASecondThroughWithTheCount)
{
    using Clock = devicehub::TLogThrottle::TClock;
    using std::chrono::milliseconds;
    devicehub::TLogThrottle throttle;
    const Clock::time_point start = Clock::now();
    // The lines at 1, 500 and 999 ms are held back, so the one at 1000 ms passes with a count of
    // 3. That count then starts over: 3000 ms reports just the line from 1500 ms, and 5000 ms
    // reports 0.
    const struct {
        int atMs;
        bool written;
        unsigned heldBack;
    } steps[] = {{0, true, 0},    {1, false, 0},    {500, false, 0}, {999, false, 0},
                 {1000, true, 3}, {1500, false, 0}, {3000, true, 1}, {5000, true, 0}};
    for (const auto& step : steps) {
        unsigned heldBack = 99;
        EXPECT_EQ(throttle.Admit(start + milliseconds(step.atMs), &heldBack), step.written) << step.atMs;
        if (step.written)
            EXPECT_EQ(heldBack, step.heldBack) << step.atMs;
    }
}

// A pen node that cannot be opened is named in the log once, with the reason, not on every scan.
TEST(DeviceHubLog, NodeThatCannotBeOpenedIsLoggedOnce)
{
    const std::string path = LogFolder() + "/open-failures.log";
    devicehub::InitLogFile(path, devicehub::kLogCapBytes);
    const std::string node = LogFolder() + "/no-such-tty";
    ASSERT_EQ(setenv("TAVELO_TEST_DONGLE_TTY", node.c_str(), 1), 0);
    for (int scan = 0; scan < 3; ++scan)
        EXPECT_EQ(devicehub::SetupDonglePort(), nullptr);
    devicehub::CloseLog();
    unsetenv("TAVELO_TEST_DONGLE_TTY");
    std::ifstream in(path, std::ios::binary);
    const std::string wide((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    // Keeping the low byte of each UTF-16LE unit restores ASCII text, which is enough for the
    // searches below.
    for (std::size_t i = 0; i < wide.size(); i += 2)
        text += wide[i];
    const std::string line = "OpenDonglePort " + node + " Fail: No such file or directory }";
    std::size_t count = 0;
    for (std::size_t at = text.find("OpenDonglePort"); at != std::string::npos;
         at = text.find("OpenDonglePort", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << text;
    EXPECT_NE(text.find(line), std::string::npos) << text;
}
