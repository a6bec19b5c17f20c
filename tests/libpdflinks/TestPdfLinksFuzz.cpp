// Mutated hot-area blocks through the parser and mutated books through the reader, under
// AddressSanitizer, LeakSanitizer and UBSan. The mutations come from fixed seeds, so every run is
// the same; TAVELO_TEST_PDFLINKS_FUZZ_RUNS sets how many inputs each part tries.
#include "tests/libpdflinks/PdfLinksFuzzEntries.h"
#include "tests/libpdflinks/PdfLinksTestSupport.h"

#include <gtest/gtest.h>
#include <random>

using namespace pdftest;

namespace {

int Runs(int fallback)
{
    const char* value = std::getenv("TAVELO_TEST_PDFLINKS_FUZZ_RUNS");
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// Structure sits around these words, so half the changes land next to one of them.
size_t PickPosition(const std::string& bytes, std::mt19937& rng)
{
    static const char* const anchors[] = {"stream", "xref", "trailer", " obj", "/Length", "/Filter", "/Version"};
    if (rng() % 2) {
        const size_t at = bytes.find(anchors[rng() % 7], rng() % bytes.size());
        if (at != std::string::npos)
            return std::min(bytes.size() - 1, at + rng() % 24);
    }
    return rng() % bytes.size();
}

std::string Mutate(std::string bytes, std::mt19937& rng, bool structured)
{
    static const uint32_t words[] = {0, 1, 0x7F, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000, 13};
    const int changes = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
        const size_t at = structured ? PickPosition(bytes, rng) : rng() % bytes.size();
        switch (rng() % 6) {
        case 0:
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << (rng() % 8)));
            break;
        case 1:
            bytes[at] = static_cast<char>(rng() % 256);
            break;
        case 2: {
            const uint32_t word = words[rng() % (sizeof(words) / sizeof(words[0]))];
            for (size_t k = 0; k < 4 && at + k < bytes.size(); ++k)
                bytes[at + k] = static_cast<char>(word >> (8 * k));
            break;
        }
        case 3:
            bytes.resize(at + (bytes.size() - at) / 2);
            break;
        case 4:
            bytes.insert(at, bytes.substr(rng() % bytes.size(), rng() % 32));
            break;
        default:
            bytes.erase(at, rng() % 16);
            break;
        }
    }
    return bytes;
}

} // namespace

TEST(TestPdfLinksFuzz, Parser)
{
    std::vector<std::string> seeds;
    for (const char* name : {"raw", "v2", "second", "hundred"}) {
        const TExpectation e = Expectation(name);
        seeds.push_back(std::string(1, static_cast<char>(e.version >= 3 ? 1 : 0)) + e.block);
    }
    std::mt19937 rng(20261227);
    const int runs = Runs(4000);
    for (int i = 0; i < runs; ++i) {
        const std::string input = Mutate(seeds[static_cast<size_t>(i) % seeds.size()], rng, false);
        const std::string problem = FuzzParserOne(reinterpret_cast<const uint8_t*>(input.data()), input.size(),
                                                  i % 64 == 0);
        ASSERT_EQ(problem, "") << "input " << i << ": " << QByteArray::fromStdString(input).toHex().toStdString();
    }
}

TEST(TestPdfLinksFuzz, Reader)
{
    // Raw and lightly filtered data and an uncompressed object stream, so that changes reach the
    // parser and the object-stream reader as well as qpdf.
    std::vector<std::string> seeds;
    for (const char* name :
         {"raw", "v2", "flate", "direct", "hexflate", "objstream", "sharedreview", "brokenxref", "objstm-plain"})
        seeds.push_back(ReadFile(BookPath(name)));
    std::mt19937 rng(31);
    const int runs = Runs(1500);
    for (int i = 0; i < runs; ++i) {
        const std::string book = Mutate(seeds[static_cast<size_t>(i) % seeds.size()], rng, true);
        const std::string problem = FuzzReaderOne(reinterpret_cast<const uint8_t*>(book.data()), book.size());
        ASSERT_EQ(problem, "") << "book " << i;
    }
}
