// The shared library exports exactly its twelve functions and needs no Qt.
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

} // namespace

TEST(TestPdfLinksExports, ExactlyTheTwelveFunctions)
{
    const std::string listing = CommandOutput("nm -D --defined-only '" PDFLINKS_LIBRARY "'");
    std::set<std::string> names;
    size_t start = 0;
    while (start < listing.size()) {
        const size_t end = listing.find('\n', start);
        const std::string line = listing.substr(start, end - start);
        if (!line.empty())
            names.insert(line.substr(line.rfind(' ') + 1));
        start = end == std::string::npos ? listing.size() : end + 1;
    }
    const std::set<std::string> expected = {
        "OpenZAVDataReader", "CloseZAVDataReader", "GetZAVDataFileName", "ReadZAVData",
        "OpenParser",        "ParseHotlink",       "CloseParser",        "GetOffsetZAVPathListParam",
        "OpenZAVDataWriter", "WriteZAVData",       "CloseZAVDataWriter", "convert"};
    EXPECT_EQ(names, expected);
}

TEST(TestPdfLinksExports, NoQt)
{
    const std::string dynamic = CommandOutput("readelf -d '" PDFLINKS_LIBRARY "'");
    ASSERT_NE(dynamic.find("NEEDED"), std::string::npos);
    EXPECT_EQ(dynamic.find("Qt"), std::string::npos) << dynamic;
}
