/*
 * Damages a valid PDF in a repeatable way, then opens, measures, renders and reads what is left of
 * it. Mutants may fail to open, but a call must come back with a state rather than crash or hang.
 * One engine serves all the runs while source and document are new for each, so harm that one
 * mutant does to the engine can surface in a later run.
 */
#include "pdf/engine/TPdfEngine.h"
#include "pdf/engine/TPdfEngineDocument.h"
#include "pdf/engine/TPdfTextModel.h"
#include "tests/pdf/TMemorySource.h"
#include "tests/pdf/TPdfFixture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

int Runs()
{
    // An unset variable, text that is no number, zero and negative values all fall back to 150
    // runs.
    const char* v = std::getenv("TAVELO_TEST_PDF_FUZZ_RUNS");
    const int runs = v ? std::atoi(v) : 0;
    return runs > 0 ? runs : 150;
}

// Flips, overwrites, cuts or repeats bytes; the same seed gives the same mutant.
std::vector<char> Mutate(const std::vector<char>& base, unsigned seed)
{
    // The generator's sequence is fixed by the standard, so the run number in a failure message is
    // enough to rebuild that mutant.
    std::mt19937 random(seed);
    std::vector<char> out = base;
    const int edits = 1 + int(random() % 8);
    // A cut at position 0 empties the buffer; the second condition then ends the loop before the
    // modulo below would divide by zero.
    for (int e = 0; e < edits && !out.empty(); ++e) {
        const size_t at = random() % out.size();
        switch (random() % 5) {
        case 0:
            out[at] = char(out[at] ^ (1 << (random() % 8)));
            break;
        case 1:
            for (size_t i = at; i < out.size() && i < at + 16; ++i)
                out[i] = char(random());
            break;
        case 2:
            out.resize(at);
            break;
        case 3:
            out.insert(out.begin() + long(at), out.begin() + long(at),
                       out.begin() + long(std::min(out.size(), at + 64)));
            break;
        default:
            // Digits, delimiters and letters of PDF keywords damage the syntax itself, which
            // random bytes would seldom do.
            out[at] = "0123456789 /<>[]()RobjendstreamBT"[random() % 33];
            break;
        }
    }
    return out;
}

} // namespace

TEST(PdfEngineFuzz, EveryMutantEndsInAState)
{
    const std::string path = TPdfFixture::TempDir() + "/base.pdf";
    ASSERT_TRUE(TPdfFixture::Make(path, R"({"pages":[{"text":[{"text":"fuzz me\nline two"}],"mark":true,
        "images":[{"pixels":[40,30]}],"paths":20,"cjk":[{"text":"打开"}]},{"rotate":90,"crop":[10,10,500,700]},{}]})"));
    const std::vector<char> base = TPdfFixture::ReadFile(path);
    ASSERT_FALSE(base.empty());
    TPdfEngineLimits limits;
    limits.bytesPerOperation = size_t(64) << 20;
    limits.blockMs = 500;
    limits.textMs = 500;
    TPdfEngine engine(limits);
    int ready = 0;
    for (int run = 0; run < Runs(); ++run) {
        TMemorySource source(Mutate(base, unsigned(run)));
        TPdfEngineDocument doc(engine);
        const EPdfLoadState state = doc.Open(&source);
        ASSERT_LE(int(state), int(EPdfLoadState::Stopped)) << "run " << run;
        if (state != EPdfLoadState::Ready)
            continue;
        ++ready;
        // A mutant can claim a huge page count, so at most four pages are tried.
        for (int page = 0; page < doc.PageCount() && page < 4; ++page) {
            double w = 0, h = 0;
            doc.PageSize(page, w, h);
            // The result of PageSize is ignored: a page without a usable size may leave the width
            // at 0.
            EXPECT_TRUE(w == 0 || (w >= 1 && w <= 14400)) << "run " << run;
            TPdfBlockRequest b;
            b.page = page;
            b.width = b.blockWidth = 120;
            b.height = b.blockHeight = 160;
            b.rotation = run % 4;
            std::vector<unsigned char> pixels(120 * 4 * 160);
            const EPdfBlockState rendered = doc.RenderBlock(b, pixels.data(), 120 * 4);
            // Nothing here calls Cancel or Stop, so this state would be a false report.
            EXPECT_NE(rendered, EPdfBlockState::Cancelled) << "run " << run;
            TPdfTextModel text;
            doc.ExtractText(page, text);
        }
    }
    // Guards against an empty test: if no mutant opened, the loop over the pages never ran.
    EXPECT_GT(ready, 0);
}
