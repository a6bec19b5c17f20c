// The link-data reader over generated books, by path and through getBlock, under AddressSanitizer,
// LeakSanitizer and UBSan.
#include "tests/libpdflinks/PdfLinksTestSupport.h"

#include <climits>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <thread>

using namespace pdftest;

namespace {

// The four backslashes become two in the pattern and match a single one in the text. The digits
// stay open, so messages may move to other source lines.
const std::string kReader = "src\\\\zav_reader\\(\\d+\\):";
const std::string kPdf = "src\\\\zav_pdf_reader\\(\\d+\\):";

// One book is read by several calls and each may report the same trouble, so the line may appear
// once or many times, but nothing else may appear with it.
std::string Lines(const std::string& line)
{
    return "(" + kPdf + line + "\n)+";
}

// What one book must give. `errors` is a pattern for the whole of stderr, so an empty one demands
// silence. A size or version of 0 is a real expectation, unlike -1.
struct TBookRow {
    const char* book;
    bool opens;
    int size;    // -1: the block of the book's JSON
    int version; // -1: the version of the book's JSON
    std::string errors;
};

// The version is read apart from the data: "datanumber" and "wronglength" give no bytes but still
// version 3, while "versionstring" gives its block with version 0. The "Unsupported feature" lines
// are notices, and a book with only such a notice still opens.
std::vector<TBookRow> BookRows()
{
    const std::string noData = Lines("Failed to get PDF ISLI-ZAVPages/ZAVHotAreaData");
    const std::string noRoot = "(" + kPdf + "Failed to get PDF root element\n)+";
    // A dot does not match a newline here, so the open end stays within one line until a row adds
    // its own ending, such as "invalid password\n".
    const std::string loadFailed = kPdf + "Failed to load PDF: .*";
    return {
        {"raw", true, -1, -1, ""},
        {"flate", true, -1, -1, ""},
        {"hexflate", true, -1, -1, ""},
        {"flatearray", true, -1, -1, ""},
        {"flatetrailing", true, -1, -1, ""},
        {"flateempty", true, 0, 3, ""},
        {"direct", true, -1, -1, ""},
        {"v2", true, -1, -1, ""},
        {"objstream", true, -1, -1, ""},
        // Our own uncompressed object streams: indexes that lie, and a number listed twice.
        {"objstm-plain", true, -1, -1, ""},
        {"objstm-index", true, -1, -1, ""},
        {"objstm-duplicate", true, -1, -1, ""},
        {"linearized", true, -1, -1, ""},
        {"emptypassword", true, -1, -1, ""},
        {"brokenxref", true, -1, -1, ""},
        {"images", true, -1, -1, ""},
        {"noisli", true, 0, 0, noData},
        {"islinumber", true, 0, 0, noData},
        {"noroot", true, 0, 0, noRoot},
        {"datanumber", true, 0, 3, Lines("PDF ISLI-ZAVPages/ZAVHotAreaData is not a stream")},
        {"wronglength", true, 0, 3, Lines("PDF ISLI-ZAVPages/ZAVHotAreaData is damaged")},
        {"versionstring", true, -1, 0, kPdf + "PDF ISLI-ZAVPages/Version is not a number\n"},
        {"versionreal", true, -1, 3, ""},
        {"versionhuge", true, -1, INT_MAX, ""},
        {"password", false, 0, 0, loadFailed + "invalid password\n"},
        {"xfa", true, -1, -1, "Unsupported feature: XFA.\n"},
        {"collection", true, -1, -1, "Unsupported feature: Portfolios_Packages.\n"},
        {"attachment", true, -1, -1, "Unsupported feature: Attachment.\n"},
        {"sharedreview", true, -1, -1, "Unsupported feature: Shared_Review.\n"},
        {"foreignencrypt", false, 0, 0,
         "Unsupported feature: Rights_Management.\n" + loadFailed + "unsupported encryption filter\n"},
        {"empty", false, 0, 0, kPdf + "Document is not available\n"},
        {"junk", false, 0, 0, kPdf + "Document is not available\n"},
    };
}

// Runs one row. Both ways of opening must give the same result and the same lines.
void CheckRow(const TBookRow& row, bool throughGetBlock)
{
    SCOPED_TRACE(std::string(row.book) + (throughGetBlock ? " through getBlock" : " by path"));
    const TExpectation expected = Expectation(row.book);
    TMemoryBook book{ReadFile(BookPath(row.book))};
    ZavFileAccess access = book.Access();
    TReadResult r;
    std::string errors;
    {
        TStderrCapture capture;
        // A null access makes the reader open the path itself; otherwise the bytes come from the
        // memory book.
        r = ReadBook(BookPath(row.book), throughGetBlock ? &access : nullptr);
        errors = capture.Text();
    }
    EXPECT_EQ(r.opened, row.opens);
    EXPECT_TRUE(std::regex_match(errors, std::regex(row.errors))) << errors;
    EXPECT_EQ(r.size, row.size < 0 ? expected.size : row.size);
    EXPECT_EQ(r.version, row.version < 0 ? expected.version : row.version);
    // Only rows that take their size from the JSON also compare bytes. A fixed size, such as the 0
    // of "flateempty", is checked by number alone.
    if (row.size < 0) {
        EXPECT_EQ(r.copied, 1);
        EXPECT_EQ(r.block, expected.block);
    }
    // Tells something only for the getBlock run, as by path the memory book is never handed over.
    EXPECT_EQ(book.outside, 0);
}

} // namespace

TEST(TestPdfLinksReader, BooksByPathAndThroughGetBlock)
{
    for (const TBookRow& row : BookRows()) {
        CheckRow(row, false);
        CheckRow(row, true);
    }
}

TEST(TestPdfLinksReader, FilesThatCannotBeRead)
{
    // Opening a FIFO for reading normally waits for a writer, so a reader that does not check the
    // file's kind would hang here. TMPDIR must be set, and must not hold a book.fifo already, as
    // mkfifo fails on an existing name.
    const std::string fifo = std::string(std::getenv("TMPDIR")) + "/book.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, BookPath("no-such-book"), std::string(std::getenv("TMPDIR"))}) {
        TStderrCapture capture;
        EXPECT_FALSE(ReadBook(path, nullptr).opened);
        const std::string errors = capture.Text();
        // The message is matched letter for letter, in the spelling the library prints.
        EXPECT_TRUE(std::regex_match(errors, std::regex(kPdf + "Faield open file .*\n"))) << errors;
    }
}

TEST(TestPdfLinksReader, BufferTable)
{
    ZavReaderParam param{0, nullptr};
    // One reader serves every row below, so a refused read must not spoil the next one.
    ZavDataReader* reader = OpenZAVDataReader(BookPath("hundred").c_str(), &param);
    ASSERT_NE(reader, nullptr);
    const std::string tooSmall = kPdf + "Buffer size is too small\n";
    struct TCase {
        bool buffer;
        int length;
        int result;
        bool copied;
        std::string errors;
    };
    // The block is 100 bytes. A result of 100 is the size needed, with nothing copied; 1 means
    // copied. A length of 0 or less is a silent size query, while a positive length that is too
    // small, or that comes with a null buffer, also prints the line. Length 150 is more than
    // enough and succeeds.
    const TCase cases[] = {
        {true, 10, 100, false, tooSmall}, {true, 0, 100, false, ""},          {false, 10, 100, false, tooSmall},
        {false, 0, 100, false, ""},       {true, -1, 100, false, ""},         {true, 100, 1, true, ""},
        {true, 150, 1, true, ""},         {false, 100, 100, false, tooSmall},
    };
    for (const TCase& c : cases) {
        unsigned char buffer[160];
        // A filler unlike the block's first byte, 0xAB, tells a copy from an untouched buffer.
        std::memset(buffer, 0x11, sizeof(buffer));
        TStderrCapture capture;
        EXPECT_EQ(ReadZAVData(reader, c.buffer ? buffer : nullptr, c.length, 1), c.result) << c.length;
        const std::string errors = capture.Text();
        EXPECT_TRUE(std::regex_match(errors, std::regex(c.errors))) << c.length << ": " << errors;
        EXPECT_EQ(buffer[0], c.copied ? 0xAB : 0x11) << c.length;
        // The byte just past the block must survive even when the caller claims 150 bytes.
        EXPECT_EQ(buffer[100], 0x11);
    }
    // Type 1 asks for the data and type 2 for the version; these others give 0.
    for (int type : {3, -1, 0})
        EXPECT_EQ(ReadZAVData(reader, nullptr, 0, type), 0);
    EXPECT_STREQ(GetZAVDataFileName(reader), BookPath("hundred").c_str());
    CloseZAVDataReader(reader);

    // Data that is no stream is a block of size 0: nothing to copy, so a buffer read succeeds.
    ZavDataReader* number = OpenZAVDataReader(BookPath("datanumber").c_str(), &param);
    unsigned char byte = 0x11;
    TStderrCapture capture;
    EXPECT_EQ(ReadZAVData(number, nullptr, 0, 1), 0);
    // For a block of size 0 a length of 0 is already enough, so this counts as a finished copy and
    // returns 1, where the null buffer above gets the size, 0.
    EXPECT_EQ(ReadZAVData(number, &byte, 0, 1), 1);
    EXPECT_EQ(ReadZAVData(number, &byte, 5, 1), 1);
    EXPECT_EQ(byte, 0x11);
    CloseZAVDataReader(number);
}

TEST(TestPdfLinksReader, InvalidArguments)
{
    const std::string path = BookPath("flate");
    ZavFileAccess noBlock{100, nullptr, nullptr};
    ZavReaderParam plain{0, nullptr};
    ZavReaderParam typeOne{1, nullptr};
    ZavReaderParam nullGetBlock{0, &noBlock};
    const std::string invalid = kReader + "Invalid input arguments\n";
    // Each row has one thing wrong. A reader type of 1 is told apart from the other mistakes by
    // its own line.
    const struct {
        const char* path;
        const ZavReaderParam* param;
        std::string errors;
    } cases[] = {
        {path.c_str(), nullptr, invalid},
        {nullptr, &plain, invalid},
        {"", &plain, invalid},
        {path.c_str(), &nullGetBlock, invalid},
        {path.c_str(), &typeOne, kReader + "Unsurpportted reader type\n"},
    };
    for (const auto& c : cases) {
        TStderrCapture capture;
        EXPECT_EQ(OpenZAVDataReader(c.path, c.param), nullptr);
        const std::string errors = capture.Text();
        EXPECT_TRUE(std::regex_match(errors, std::regex(c.errors))) << errors;
    }
    // Every call takes a null reader: reads give 0, the name is null and closing does nothing.
    EXPECT_EQ(ReadZAVData(nullptr, nullptr, 0, 1), 0);
    EXPECT_EQ(ReadZAVData(nullptr, nullptr, 0, 2), 0);
    EXPECT_EQ(GetZAVDataFileName(nullptr), nullptr);
    CloseZAVDataReader(nullptr);
}

TEST(TestPdfLinksReader, GetBlockRequestsStayInsideTheCallersCalls)
{
    TMemoryBook book{ReadFile(BookPath("images"))};
    // On the heap so that they can be deleted while the reader is still open; a reader that kept
    // either pointer would then trip AddressSanitizer.
    auto* access = new ZavFileAccess(book.Access());
    auto* param = new ZavReaderParam{0, access};
    ZavDataReader* reader = OpenZAVDataReader("images.pdf", param);
    ASSERT_NE(reader, nullptr);
    // The records were the caller's to free once the open returned.
    delete param;
    delete access;
    // The size comes first because the buffer for the copy is made from it.
    const int size = ReadZAVData(reader, nullptr, 0, 1);
    const int version = ReadZAVData(reader, nullptr, 0, 2);
    std::string block(static_cast<size_t>(size), '\0');
    EXPECT_EQ(ReadZAVData(reader, reinterpret_cast<unsigned char*>(&block[0]), size, 1), 1);
    // From here the caller is in no library call that may ask for bytes. Closing must therefore
    // make no request, which the call count confirms.
    book.inCall = false;
    const int callsBeforeClose = book.calls;
    CloseZAVDataReader(reader);
    EXPECT_EQ(book.calls, callsBeforeClose);
    EXPECT_EQ(book.outside, 0);
    EXPECT_EQ(block, Expectation("images").block);
    EXPECT_EQ(version, 3);
    // A book of large page images is read only where its structure and data are.
    EXPECT_LT(book.bytesRead, book.bytes.size() / 2) << book.bytesRead << " of " << book.bytes.size();
}

TEST(TestPdfLinksReader, FailingGetBlockAtEachRequest)
{
    // A small book takes one request; the book of images takes several, from its end and middle.
    for (const char* name : {"flate", "images"}) {
        TMemoryBook probe{ReadFile(BookPath(name))};
        ZavFileAccess access = probe.Access();
        // A clean run counts the requests, so that the loop can fail each one in turn.
        ReadBook(name, &access);
        ASSERT_GT(probe.calls, 0);
        for (int fail = 0; fail < probe.calls; ++fail) {
            TMemoryBook book{probe.bytes};
            book.failAtCall = fail;
            ZavFileAccess failing = book.Access();
            TStderrCapture capture;
            const TReadResult r = ReadBook(name, &failing);
            const std::string errors = capture.Text();
            // Depending on which request fails, the open, the size query or the copy breaks. The
            // one thing not allowed is a complete block.
            EXPECT_TRUE(!r.opened || r.size == 0 || r.copied == 0) << name << " " << fail;
            // Searched rather than matched whole, since other lines may follow from the failed
            // read.
            EXPECT_TRUE(std::regex_search(errors, std::regex(kPdf + "Failed to read block at \\d+\n"))) << errors;
            // Requests are numbered from 0, so failing number 2 must leave the count at 3.
            EXPECT_EQ(book.calls, fail + 1) << "no request after the failed one";
        }
    }
}

TEST(TestPdfLinksReader, TwoReadersAtOnce)
{
    // Both open before either reads; each then reads on its own thread.
    const char* names[2] = {"flate", "second"};
    // Repeated because a clash between threads depends on timing and may not show in a single
    // round.
    for (int round = 0; round < 20; ++round) {
        TMemoryBook book{ReadFile(BookPath(names[0]))};
        ZavFileAccess access = book.Access();
        // One reader goes through getBlock and the other by path, so both ways run side by side.
        ZavReaderParam params[2] = {{0, &access}, {0, nullptr}};
        ZavDataReader* readers[2];
        for (int i = 0; i < 2; ++i)
            readers[i] = OpenZAVDataReader(BookPath(names[i]).c_str(), &params[i]);
        TReadResult results[2];
        std::thread threads[2];
        // `i` is captured by value because the loop moves on before the thread uses it. Each
        // thread writes only its own slot of `results`, so no lock is needed.
        for (int i = 0; i < 2; ++i)
            threads[i] = std::thread([&, i] { results[i] = ReadOpened(readers[i]); });
        for (int i = 0; i < 2; ++i) {
            // Joined before the close, or the reader could be freed under a thread still using it.
            // The two books differ, so bytes that crossed over would fail the comparison.
            threads[i].join();
            CloseZAVDataReader(readers[i]);
            EXPECT_EQ(results[i].block, Expectation(names[i]).block) << names[i];
            EXPECT_EQ(results[i].version, Expectation(names[i]).version) << names[i];
        }
    }
}
