#include "devicehub/DeviceHubLog.h"

#include <gtest/gtest.h>

#include <string>

using devicehub::FormatLogLine;
using devicehub::TLogStamp;
using devicehub::Utf8ToUtf16Le;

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
    EXPECT_EQ(FormatLogLine(stamp, "IpcCore Start"), "<2024-03-07 04:05:06::009>-[12]-[345]-[6789]-{ IpcCore Start }\r\n");
}

TEST(DeviceHubLog, Utf16LittleEndianWithoutByteOrderMark)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::string utf16;
    };
    const Case cases[] = {
        {"ascii", "A<", std::string("A\0<\0", 4)},
        {"two bytes", "\xC3\xA9", std::string("\xE9\0", 2)},
        {"three bytes", "\xE2\x82\xAC", std::string("\xAC\x20", 2)},
        {"surrogate pair", "\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)},
        {"stray continuation", "\x80" "a", std::string("\xFD\xFF" "a\0", 4)},
        {"overlong", "\xC0\xAF", std::string("\xFD\xFF\xFD\xFF", 4)},
        {"truncated", "\xE2\x82", std::string("\xFD\xFF\xFD\xFF", 4)},
        {"encoded surrogate", "\xED\xA0\x80", std::string("\xFD\xFF\xFD\xFF\xFD\xFF", 6)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToUtf16Le(c.utf8), c.utf16) << c.name;
}
