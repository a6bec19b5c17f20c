/*
 * Exercises the library's small shared helpers by calling them and comparing exact results:
 * logging, error texts, text conversion, splitting, number parsing and random values. The log
 * tests point the log at a file, write through the macros and read the text back, so they share
 * one log target that each must set for itself. Most of the others run a table of inputs and
 * expected outputs through one function. The random test swaps the number source and has to put
 * the default back before it ends.
 */
#include "tests/libzavx-universal/MediaVaultTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <thread>
#include <vector>

using namespace mvtest;

TEST(ZAVMisc, LogLineHasHeadAndDebugIsSilent)
{
    LogCapture log;
    ZAV_DEBUG("hidden %d\n", 1);
    // The expected number is that of the next statement, so nothing may be inserted between this
    // line and the ZAV_INFO call.
    const int line = __LINE__ + 1;
    ZAV_INFO("shown %s\n", "text");
    ZAV_WARN("warned\n");
    ZAV_ERROR("failed\n");
    const std::string text = log.Text();
    EXPECT_NE(text.find("[Info] ZAVMisc.cpp: zavSetLogFile(): "), std::string::npos) << text;
    EXPECT_NE(text.find("LibZOZU: compile time: "), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_NE(text.find("[Info] TestZAVMisc.cpp: TestBody(): " + std::to_string(line) + ": shown text\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[Warn] TestZAVMisc.cpp: TestBody(): "), std::string::npos);
    EXPECT_NE(text.find("[Error] TestZAVMisc.cpp: TestBody(): "), std::string::npos);
}

TEST(ZAVMisc, SecondLogFileTakesLaterLines)
{
    const std::string first = TempDir() + "/first.log";
    const std::string second = TempDir() + "/second.log";
    zavSetLogFile(first.c_str());
    ZAV_INFO("one\n");
    zavSetLogFile(second.c_str());
    ZAV_INFO("two\n");
    zavSetLogFile(nullptr);
    EXPECT_NE(ReadText(first).find("one"), std::string::npos);
    // Switching moves the output: were lines copied to both files, "two" would turn up here as
    // well.
    EXPECT_EQ(ReadText(first).find("two"), std::string::npos);
    EXPECT_NE(ReadText(second).find("two"), std::string::npos);
}

TEST(ZAVMisc, LinesOfThreadsDoNotInterleave)
{
    LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The index is captured by value, because the loop changes t while earlier threads still
        // run.
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                ZAV_INFO("thread %d line %d %s\n", t, i, std::string(60, 'x').c_str());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Inside a lambda the function name is operator(). The regex has to match the complete line,
    // so a piece of another thread's line before, within or after it fails. One digit is enough
    // for threads 0 to 7.
    const std::regex shape(R"(\[Info\] TestZAVMisc\.cpp: operator\(\)\(\): \d+: thread \d line \d+ x{60})");
    std::istringstream lines(log.Text());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // Head lines of the log are skipped. A torn line that lost this word would be skipped too,
        // but then the count falls short of 1600.
        if (line.find("thread ") == std::string::npos)
            continue;
        ++count;
        ASSERT_TRUE(std::regex_match(line, shape)) << line;
    }
    EXPECT_EQ(count, 8 * 200);
}

TEST(ZAVMisc, ErrorTexts)
{
    // Codes 1 and 4096 have no text of their own and get the common fallback.
    const std::pair<int, const char*> table[] = {{0, "Success"},
                                                 {16, "Unable to open file"},
                                                 {256, "Invalid zav-code"},
                                                 {258, "Invalid suffix of code"},
                                                 {259, "Invalid media file"},
                                                 {768, "Corresponding media file is not found"},
                                                 {1280, "Failed for web server to allocate socket"},
                                                 {1281, "Failed for web server to binds socket"},
                                                 {1, "Unknown error"},
                                                 {4096, "Unknown error"}};
    for (const auto& [code, text] : table)
        EXPECT_STREQ(zavErrorText(code), text) << code;
    zavSetLastError(258);
    EXPECT_EQ(zavLastError(), 258);
}

TEST(ZAVMisc, Conversions)
{
    const uint8_t bytes[] = {0x0A, 0xFF};
    EXPECT_EQ(hexText(bytes, 2), "0aff");
    EXPECT_EQ(hexText(bytes, 0), "");

    struct Case {
        std::vector<uint16_t> units;
        std::string utf8;
    };
    // The pair works out as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8. A
    // surrogate without its partner becomes U+FFFD (EF BF BD), and the unit after it is still
    // converted.
    const Case cases[] = {
        {{0x41, 0xE9, 0x4E2D}, "\x41\xC3\xA9\xE4\xB8\xAD"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"}, // a pair is one code point
        {{0xD83D, 0x41}, "\xEF\xBF\xBD\x41"},   // lone high surrogate
        {{0xDE00}, "\xEF\xBF\xBD"},             // lone low surrogate
        {{0xD83D}, "\xEF\xBF\xBD"},             // pair cut by the end
        {{0x41, 0, 0x42}, "A"},                 // ends at the first zero unit
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf16ToUtf8(c.units.data(), c.units.size()), c.utf8);
}

TEST(ZAVMisc, ReplaceAndSplit)
{
    EXPECT_EQ(replaceAll("aXbXc", "X", ""), "abc");
    // The replacement contains the search text, so the search must go on behind what was inserted
    // or it would never end.
    EXPECT_EQ(replaceAll("aXbXc", "X", "XX"), "aXXbXXc");
    EXPECT_EQ(replaceAll("abc", "", "Z"), "abc");
    EXPECT_EQ(replaceAll("2222200101", "22222", ""), "00101");

    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    // Each character of the separator set splits, and empty pieces are kept: "a,b," gives three
    // pieces and an empty text gives one.
    const Case cases[] = {
        {"a,,b", {"a", "", "b"}}, {"abc", {"abc"}}, {"a,b,", {"a", "b", ""}}, {"", {""}}, {"a;b,c", {"a", "b", "c"}}};
    for (const Case& c : cases)
        EXPECT_EQ(splitText(c.text, ",;"), c.pieces) << c.text;
}

TEST(ZAVMisc, NumberTexts)
{
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    };
    // Parsing skips leading blanks, takes a sign and stops at the first non-digit. Without digits,
    // or one past either limit of the type, there is no value instead of a clamped one.
    const Case cases[] = {{"123", 123},
                          {"  42abc", 42},
                          {"-7", -7},
                          {"+5", 5},
                          {"", std::nullopt},
                          {"abc", std::nullopt},
                          {"-", std::nullopt},
                          {"9223372036854775807", INT64_MAX},
                          {"9223372036854775808", std::nullopt},
                          {"-9223372036854775808", INT64_MIN},
                          {"000000000000123", 123}};
    for (const Case& c : cases)
        EXPECT_EQ(toInt64(c.text), c.value) << c.text;
    EXPECT_EQ(toInt32("2147483648"), std::nullopt);
    EXPECT_EQ(toInt32("2147483647"), 2147483647);
}

TEST(ZAVMisc, RandomTextUsesTheSystemSourceAndLeavesRandAlone)
{
    std::srand(7);
    const int expected = std::rand();
    // Seeding again makes the first value due once more. Had randomText drawn from rand(), the
    // check below would get a later value.
    std::srand(7);
    const std::string a = randomText(32);
    const std::string b = randomText(32);
    EXPECT_EQ(std::rand(), expected);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos);

    uint32_t next = 10;
    setRandomSource([&next] { return next++; });
    EXPECT_EQ(randomNumber(), 10u);
    EXPECT_EQ(randomNumber(), 11u);
    EXPECT_EQ(randomText(4).size(), 4u); // served names never come from the test source
    // The lambda refers to the local variable next, so it must be removed before this test
    // returns.
    setRandomSource(nullptr);
    std::set<uint32_t> seen;
    for (int i = 0; i < 8; ++i)
        seen.insert(randomNumber());
    EXPECT_GT(seen.size(), 1u);
}
