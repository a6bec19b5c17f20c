// The one-pass Flate decoder of the hot-area data: which streams it takes from qpdf, and what it
// gives for whole, cut, damaged, oversized and odd zlib data, under AddressSanitizer and UBSan.
#include "libpdflinks/TFlateDecoder.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <qpdf/QPDF.hh>
#include <string>

using pdflinks::TFlateDecoder;
using pdflinks::TLimitedPipeline;

namespace {

std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 7;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string Compress(const std::string& data, bool zlibFrame = true)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    std::string out(data.size() + 1024, '\0');
    const size_t size = zlibFrame
                            ? libdeflate_zlib_compress(compressor, data.data(), data.size(), &out[0], out.size())
                            : libdeflate_deflate_compress(compressor, data.data(), data.size(), &out[0], out.size());
    libdeflate_free_compressor(compressor);
    out.resize(size);
    return out;
}

} // namespace

TEST(TestPdfLinksFlate, DecodesWithinItsLimit)
{
    const std::string block = Pattern(1000);
    const std::string whole = Compress(block);
    std::string badChecksum = whole;
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 1);
    // A zlib header asking for a preset dictionary, which no PDF filter can give.
    const std::string presetDictionary = std::string("\x78\xBB\0\0\0\1", 6) + Compress(block, false);
    struct TCase {
        const char* name;
        std::string raw;
        size_t limit;
        TFlateDecoder::EResult result;
        std::string decoded;
    };
    const TCase cases[] = {
        {"exactly the limit", whole, 1000, TFlateDecoder::EResult::Decoded, block},
        {"one byte past the limit", whole, 999, TFlateDecoder::EResult::TooLarge, ""},
        {"bytes after the end", whole + "\r\njunk", 1000, TFlateDecoder::EResult::Decoded, block},
        {"no bytes", "", 1000, TFlateDecoder::EResult::Decoded, ""},
        {"cut in half", whole.substr(0, whole.size() / 2), 1000, TFlateDecoder::EResult::Damaged, ""},
        {"wrong checksum", badChecksum, 1000, TFlateDecoder::EResult::Damaged, ""},
        {"no zlib header", Compress(block, false), 1000, TFlateDecoder::EResult::Damaged, ""},
        {"preset dictionary", presetDictionary, 1000, TFlateDecoder::EResult::Damaged, ""},
        {"a bomb", Compress(std::string(1 << 20, '\0')), 64 * 1024, TFlateDecoder::EResult::TooLarge, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLimitedPipeline sink(c.limit);
        const TFlateDecoder::EResult result = TFlateDecoder::Decode(
            reinterpret_cast<const unsigned char*>(c.raw.data()), c.raw.size(), sink);
        EXPECT_EQ(static_cast<int>(result), static_cast<int>(c.result));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sink.Data()), sink.Size()), c.decoded);
    }
}

TEST(TestPdfLinksFlate, TakesOnlyFlateWithoutParameters)
{
    QPDF pdf;
    pdf.emptyPDF();
    struct TCase {
        const char* entries;
        bool handled;
    };
    const TCase cases[] = {
        {"<< /Filter /FlateDecode >>", true},
        {"<< /Filter [/FlateDecode] >>", true},
        {"<< /Filter [/FlateDecode] /DecodeParms [null] >>", true},
        {"<< /Filter /FlateDecode /DecodeParms null >>", true},
        {"<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>", false},
        {"<< /Filter [/ASCIIHexDecode /FlateDecode] >>", false},
        {"<< /Filter [/Crypt /FlateDecode] >>", false},
        {"<< /Filter /Fl >>", false},
        {"<< /Filter /FlateDecode /F (data.bin) >>", false},
        {"<< >>", false},
    };
    for (const TCase& c : cases) {
        QPDFObjectHandle stream = pdf.newStream(std::string("x"));
        QPDFObjectHandle entries = QPDFObjectHandle::parse(c.entries);
        for (const std::string& key : entries.getKeys())
            stream.getDict().replaceKey(key, entries.getKey(key));
        EXPECT_EQ(TFlateDecoder::Handles(stream), c.handled) << c.entries;
    }
    EXPECT_FALSE(TFlateDecoder::Handles(QPDFObjectHandle::parse("<< /Filter /FlateDecode >>")));
}
