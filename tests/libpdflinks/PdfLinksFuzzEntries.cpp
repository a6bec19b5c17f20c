#include "tests/libpdflinks/PdfLinksFuzzEntries.h"

#include "tests/libpdflinks/PdfLinksTestSupport.h"

#include <regex>

namespace pdftest {

namespace {

// Every line the library may write, as its header lists them.
bool KnownLine(const std::string& line)
{
    static const std::regex known(
        "src\\\\(zav_reader|zav_pdf_reader|zav_parser|zav_xml_writer)\\(\\d+\\):"
        "(Invalid input arguments|Failed alloc memory|Unsurpportted reader type|Invalid argument|Faield open file .*"
        "|Document is not available|Failed to load PDF: .*|Failed to read block at \\d+"
        "|Failed to get PDF root element|Failed to get PDF ISLI-ZAVPages/ZAVHotAreaData"
        "|PDF ISLI-ZAVPages/ZAVHotAreaData (is not a stream|is damaged|has an unsupported filter|exceeds \\d+ bytes)"
        "|PDF ISLI-ZAVPages/Version is not a number|Buffer size is too small|Hot-area data ends inside a record)"
        "|Unsupported feature: (XFA|Portfolios_Packages|Attachment|Rights_Management|Shared_Review)\\.");
    return std::regex_match(line, known);
}

std::string CheckLines(const std::string& errors)
{
    size_t start = 0;
    while (start < errors.size()) {
        const size_t end = errors.find('\n', start);
        if (end == std::string::npos)
            return "unterminated line: " + errors.substr(start);
        const std::string line = errors.substr(start, end - start);
        if (!KnownLine(line))
            return "unknown line: " + line;
        start = end + 1;
    }
    return std::string();
}

std::string CheckParsed(const ZavHotList& list, const std::string& block, bool withLeaders)
{
    if (list.count > list.capacity)
        return "count past capacity";
    const std::string encoded = EncodeList(list, withLeaders);
    if (encoded.size() < block.size() || encoded.compare(0, block.size(), block) != 0)
        return "the list does not give the block back";
    if (encoded.find_first_not_of('\0', block.size()) != std::string::npos)
        return "the list holds more than zeros past the block";
    return std::string();
}

std::string ParseAndCheck(const std::string& block, int version, bool writeXml)
{
    ZavParser* parser = OpenParser();
    ZavHotList list{0, 0, nullptr};
    const int result = ParseHotlink(parser, reinterpret_cast<const unsigned char*>(block.data()),
                                    static_cast<int>(block.size()), &list, &version);
    CloseParser(parser);
    std::string problem = result == 1 ? CheckParsed(list, block, version >= 3) : "the parse failed";
    if (problem.empty() && writeXml) {
        const char* dir = std::getenv("TMPDIR");
        const std::string path = std::string(dir ? dir : "/tmp") + "/fuzz.xml";
        ZavDataWriter* writer = OpenZAVDataWriter(path.c_str(), 0);
        if (WriteZAVData(writer, &list, 0, 2) <= 0)
            problem = "the list could not be written";
        CloseZAVDataWriter(writer);
    }
    ZavFreeHotList(&list);
    return problem;
}

} // namespace

std::string FuzzParserOne(const uint8_t* data, size_t size, bool writeXml)
{
    if (size < 2)
        return std::string();
    const std::string block(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string problem;
    std::string errors;
    {
        TStderrCapture capture;
        problem = ParseAndCheck(block, (data[0] & 1) ? 3 : 2, writeXml);
        errors = capture.Text();
    }
    return problem.empty() ? CheckLines(errors) : problem;
}

std::string FuzzReaderOne(const uint8_t* data, size_t size)
{
    TMemoryBook book{std::string(reinterpret_cast<const char*>(data), size)};
    ZavFileAccess access = book.Access();
    std::string problem;
    std::string errors;
    {
        TStderrCapture capture;
        const TReadResult r = ReadBook("fuzz.pdf", &access);
        if (r.size < 0 || r.size > 16 * 1024 * 1024)
            problem = "size out of range: " + std::to_string(r.size);
        else if (r.copied == 1)
            problem = ParseAndCheck(r.block, r.version, false);
        errors = capture.Text();
    }
    if (problem.empty() && book.outside > 0)
        problem = "getBlock asked outside the rules";
    return problem.empty() ? CheckLines(errors) : problem;
}

} // namespace pdftest

#if defined(PDFLINKS_LIBFUZZER_PARSER) || defined(PDFLINKS_LIBFUZZER_READER)
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#if defined(PDFLINKS_LIBFUZZER_PARSER)
    const std::string problem = pdftest::FuzzParserOne(data, size, size % 64 == 0);
#else
    const std::string problem = pdftest::FuzzReaderOne(data, size);
#endif
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
#endif
