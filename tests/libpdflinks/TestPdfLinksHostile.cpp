// Hostile and damaged books: each read on a 512 KiB stack gives a result or its line, and a
// decompression bomb stays within its memory.
#include "tests/libpdflinks/PdfLinksTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pdftest;

namespace {

const size_t kSmallStack = 512 * 1024;
const std::string kPdf = "src\\\\zav_pdf_reader\\(\\d+\\):";

struct THostileRow {
    const char* book;
    bool opens;
    bool readsBlock;
    std::string errors;
};

std::vector<THostileRow> HostileRows()
{
    const std::string data = "(" + kPdf + "PDF ISLI-ZAVPages/ZAVHotAreaData ";
    const std::string noRoot = "(" + kPdf + "Failed to get PDF root element\n)+";
    return {
        // Object streams that lie about their objects: the catalog inside them cannot be read.
        {"objstm-bad-offset", true, false, noRoot},
        {"objstm-negative-offset", true, false, noRoot},
        {"objstm-n-more", true, false, noRoot},
        {"objstm-n-huge", true, false, noRoot},
        {"objstm-n-negative", true, false, noRoot},
        {"objstm-first-past-end", true, false, noRoot},
        {"objstm-nested", true, false, noRoot},
        {"objstm-not-stream", true, false, noRoot},
        {"objstm-bomb", true, false, noRoot},
        {"objstm-deep", true, false, noRoot},
        {"objstm-loop", true, false, "(" + kPdf + "Failed to get PDF ISLI-ZAVPages/ZAVHotAreaData\n)+"},
        {"objstm-data-inside", true, false, data + "is not a stream\n)+"},
        {"bomb", true, false, data + "exceeds 16777216 bytes\n)+"},
        {"cutflate", true, false, data + "is damaged\n)+"},
        {"damagedflate", true, false, data + "is damaged\n)+"},
        {"unknownfilter", true, false, data + "has an unsupported filter\n)+"},
        {"hugelength", true, false, data + "is damaged\n)+"},
        {"nested", true, false, "(" + kPdf + "Failed to get PDF root element\n)+"},
        {"refloop", true, false, "(" + kPdf + "Failed to get PDF ISLI-ZAVPages/ZAVHotAreaData\n)+"},
        {"xrefhuge", true, true, ""},
        {"headers", false, false, kPdf + "Failed to load PDF: .*\n"},
    };
}

// What this process has resident now, in KiB: a child forked now starts with as much.
long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

TEST(TestPdfLinksHostile, EachBookGivesAResultOrItsLine)
{
    for (const THostileRow& row : HostileRows()) {
        for (bool throughGetBlock : {false, true}) {
            SCOPED_TRACE(std::string(row.book) + (throughGetBlock ? " through getBlock" : " by path"));
            TMemoryBook book{ReadFile(BookPath(row.book))};
            ZavFileAccess access = book.Access();
            TReadResult r;
            std::string errors;
            {
                TStderrCapture capture;
                RunOnStack(kSmallStack, [&] { r = ReadBook(BookPath(row.book), throughGetBlock ? &access : nullptr); });
                errors = capture.Text();
            }
            EXPECT_EQ(r.opened, row.opens);
            EXPECT_TRUE(std::regex_match(errors, std::regex(row.errors))) << errors.substr(0, 400);
            if (row.readsBlock)
                EXPECT_EQ(r.block, Expectation(row.book).block);
            else
                EXPECT_EQ(r.size, 0);
            EXPECT_EQ(book.outside, 0);
        }
    }
}

TEST(TestPdfLinksHostile, BombStaysWithinItsMemory)
{
    // The data stream, and the object stream that holds the catalog.
    for (const char* name : {"bomb", "objstm-bomb"}) {
        for (bool throughGetBlock : {false, true}) {
            SCOPED_TRACE(std::string(name) + (throughGetBlock ? " through getBlock" : " by path"));
            // The child's peak counts what it took over from this process (with AddressSanitizer,
            // the freed blocks of the books read before), which is not the bomb's.
            const long inherited = ResidentKiB();
            ASSERT_GT(inherited, 0);
            const pid_t child = fork();
            if (child == 0) {
                TMemoryBook book{throughGetBlock ? ReadFile(BookPath(name)) : std::string()};
                ZavFileAccess access = book.Access();
                TReadResult r;
                TStderrCapture quiet;
                RunOnStack(kSmallStack, [&] { r = ReadBook(BookPath(name), throughGetBlock ? &access : nullptr); });
                _exit(r.opened && r.size == 0 ? 0 : 1);
            }
            int status = 0;
            rusage usage{};
            ASSERT_EQ(wait4(child, &status, 0, &usage), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_LT(usage.ru_maxrss - inherited, 256 * 1024)
                << "peak RSS in KiB above the " << inherited << " KiB taken over";
        }
    }
}
