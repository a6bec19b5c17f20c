/*
 * Feeds broken and oversized books to an engine with small limits and checks the exact state that
 * each one ends in. A row describes a book, the damage done to it, the state expected from opening
 * it and, where it opens, the page whose render must fail. The last page is rendered afterwards,
 * to prove that one bad page does not spoil the document. The separate tests cover repair, missing
 * pages, page sizes and text extraction. They share one engine, so what a hostile book leaves
 * behind meets the books after it.
 */
#include "pdf/engine/TPdfEngine.h"
#include "pdf/engine/TPdfEngineDocument.h"
#include "pdf/engine/TPdfTextModel.h"
#include "tests/pdf/TMemorySource.h"
#include "tests/pdf/TPdfFixture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Shrunk limits, so hostile books fail fast.
TPdfEngineLimits ShrunkLimits()
{
    TPdfEngineLimits limits;
    limits.storeBytes = size_t(8) << 20;
    limits.bytesPerOperation = size_t(16) << 20;
    limits.blockMs = 100;
    limits.textMs = 100;
    return limits;
}

TPdfEngine& Engine()
{
    // Built on first use and kept until the process ends, so the tests run against the same store
    // instead of a fresh one.
    static TPdfEngine engine(ShrunkLimits());
    return engine;
}

struct THostileRow {
    const char* name;
    const char* description;
    std::vector<std::string> extra;
    int truncate;         // bytes kept, or -1
    int64_t failAfter;    // source fails past this, or -1
    EPdfLoadState open;   // state of the open
    int badPage;          // page whose render fails, or -1
    EPdfBlockState block; // its render's state
    int renderPx = 0;     // square size of that render, or 0 for half a letter page
};

std::vector<char> MakeBook(const THostileRow& row)
{
    const std::string dir = TPdfFixture::TempDir();
    const std::string path = dir + "/book.pdf";
    if (!TPdfFixture::Make(path, row.description, row.extra))
        return {};
    std::vector<char> bytes = TPdfFixture::ReadFile(path);
    // A length beyond the end leaves the book whole; the "cut" row keeps just its first 40 bytes.
    if (row.truncate >= 0 && size_t(row.truncate) < bytes.size())
        bytes.resize(size_t(row.truncate));
    return bytes;
}

EPdfBlockState RenderPage(TPdfEngineDocument& doc, int page, int px = 0)
{
    TPdfBlockRequest block;
    block.page = page;
    // Without px the page is drawn at 306 x 396, half of 612 x 792, with rows of 306 x 4 = 1224
    // bytes.
    block.width = block.blockWidth = px ? px : 306;
    block.height = block.blockHeight = px ? px : 396;
    std::vector<unsigned char> pixels(size_t(block.blockWidth) * 4 * size_t(block.blockHeight));
    return doc.RenderBlock(block, pixels.data(), block.blockWidth * 4);
}

class HostileBook : public ::testing::TestWithParam<THostileRow>
{
};

// The second page stays intact in the rows that spoil the first, so there is a good page left to
// render.
const char* kTwoPages = R"({"pages":[{"text":[{"text":"one"}]},{"text":[{"text":"two"}]}]})";

} // namespace

TEST_P(HostileBook, EndsInItsStateAndTheNextPageStillRenders)
{
    const THostileRow& row = GetParam();
    std::vector<char> bytes = MakeBook(row);
    // The fixture must have worked for the other rows, or an empty buffer would test the wrong
    // thing. The "empty" row throws its bytes away on purpose.
    if (std::string(row.name) != "empty")
        ASSERT_FALSE(bytes.empty());
    else
        bytes.clear();
    // Declared before the document, so it is destroyed after it and outlives its reads.
    TMemorySource source(bytes, row.failAfter);
    TPdfEngineDocument doc(Engine());
    // The states are compared as integers, which makes a failure print their numbers.
    ASSERT_EQ(int(doc.Open(&source)), int(row.open));
    if (row.open != EPdfLoadState::Ready)
        return;
    if (row.badPage >= 0) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(int(RenderPage(doc, row.badPage, row.renderPx)), int(row.block));
        // Five seconds is far above the 100 ms block limit, so a slow machine passes while a
        // render that ignores its limits fails.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    // For the rows with a bad page this runs right after the failure, on the same document and
    // engine.
    EXPECT_EQ(int(RenderPage(doc, doc.PageCount() - 1)), int(EPdfBlockState::Rendered));
}

// Rows that do not open leave the block state at its default, since the test returns before
// reading it. The two image rows render at 4000 pixels square: at three bytes a pixel a 4000 x
// 4000 image takes 48,000,000 bytes, well above the 16 MiB (16,777,216) of one operation. The
// operator and content rows run into the 100 ms limit instead. The failing source must be told
// apart from damage, so it expects ReadFailed and not Damaged.
INSTANTIATE_TEST_SUITE_P(
    Rows, HostileBook,
    ::testing::Values(
        THostileRow{"junk", kTwoPages, {"--mutate", "junk"}, -1, -1, EPdfLoadState::Damaged, -1, {}},
        THostileRow{"empty", kTwoPages, {}, -1, -1, EPdfLoadState::Empty, -1, {}},
        THostileRow{"cut", kTwoPages, {}, 40, -1, EPdfLoadState::Damaged, -1, {}},
        THostileRow{"encrypted", kTwoPages, {"--encrypt"}, -1, -1, EPdfLoadState::PasswordRequired, -1, {}},
        THostileRow{"count", kTwoPages, {"--mutate", "count=1000000000"}, -1, -1, EPdfLoadState::TooManyPages, -1, {}},
        THostileRow{
            "image",
            R"({"pages":[{"size":[400,400],"images":[{"x":0,"y":0,"w":400,"h":400,"pixels":[4000,4000]}]},{}]})",
            {},
            -1,
            -1,
            EPdfLoadState::Ready,
            0,
            EPdfBlockState::OutOfMemory,
            4000},
        THostileRow{"operators",
                    R"({"pages":[{"operators":400000},{}]})",
                    {},
                    -1,
                    -1,
                    EPdfLoadState::Ready,
                    0,
                    EPdfBlockState::TimedOut},
        THostileRow{"content-bomb",
                    kTwoPages,
                    {"--mutate", "bomb-content=256"},
                    -1,
                    -1,
                    EPdfLoadState::Ready,
                    0,
                    EPdfBlockState::TimedOut},
        THostileRow{"image-bomb",
                    R"({"pages":[{"size":[400,400]},{}]})",
                    {"--mutate", "bomb-image=4000"},
                    -1,
                    -1,
                    EPdfLoadState::Ready,
                    0,
                    EPdfBlockState::OutOfMemory,
                    4000},
        THostileRow{"failing-source", kTwoPages, {}, -1, 300, EPdfLoadState::ReadFailed, -1, {}}),
    [](const ::testing::TestParamInfo<THostileRow>& info) {
        std::string name = info.param.name;
        // Test names may hold only letters, digits and underscores, so "content-bomb" becomes
        // "content_bomb".
        for (char& c : name)
            c = c == '-' ? '_' : c;
        return name;
    });

TEST(HostileBook, BrokenXrefIsRepaired)
{
    // The row just carries the arguments of MakeBook here; its expected states are not read.
    THostileRow row{"xref", kTwoPages, {"--mutate", "broken-xref"}, -1, -1, {}, -1, {}};
    TMemorySource source(MakeBook(row));
    TPdfEngineDocument doc(Engine());
    ASSERT_EQ(int(doc.Open(&source)), int(EPdfLoadState::Ready));
    EXPECT_TRUE(doc.WasRepaired());
    EXPECT_EQ(doc.PageCount(), 2);
    EXPECT_EQ(int(RenderPage(doc, 1)), int(EPdfBlockState::Rendered));
}

TEST(HostileBook, MissingFirstPageIsNotLoadableAndTheSecondGivesItsSize)
{
    // Under both mutations the book still opens and page 0 keeps its place, so page 1 is still
    // found at index 1.
    for (const char* mutation : {"missing-page=0", "not-dict-page=0"}) {
        THostileRow row{
            "missing", R"({"pages":[{"size":[300,400]},{"size":[500,700]}]})", {"--mutate", mutation}, -1, -1, {}, -1,
            {}};
        TMemorySource source(MakeBook(row));
        TPdfEngineDocument doc(Engine());
        ASSERT_EQ(int(doc.Open(&source)), int(EPdfLoadState::Ready)) << mutation;
        double w = 0, h = 0;
        EXPECT_FALSE(doc.PageSize(0, w, h)) << mutation;
        EXPECT_EQ(int(RenderPage(doc, 0)), int(EPdfBlockState::NotLoadable)) << mutation;
        // Asked after the failed page, into the same variables: the size must be the second page's
        // own 500 x 700.
        ASSERT_TRUE(doc.PageSize(1, w, h)) << mutation;
        EXPECT_DOUBLE_EQ(w, 500);
        EXPECT_DOUBLE_EQ(h, 700);
    }
}

TEST(HostileBook, PageSizesAreClampedOrLeftToTheDefault)
{
    THostileRow row{
        "sizes", R"({"pages":[{"size":[0,0]},{"size":[5,90000]},{"size":[612,792],"rotate":90}]})", {}, -1, -1, {}, -1,
        {}};
    TMemorySource source(MakeBook(row));
    TPdfEngineDocument doc(Engine());
    ASSERT_EQ(int(doc.Open(&source)), int(EPdfLoadState::Ready));
    // Starting at -1 makes the range check fail if PageSize returns true without writing the
    // values.
    double w = -1, h = -1;
    ASSERT_TRUE(doc.PageSize(0, w, h));
    EXPECT_TRUE((w == 0 && h == 0) || (w >= 1 && h >= 1 && w <= 14400 && h <= 14400)) << w << " x " << h;
    ASSERT_TRUE(doc.PageSize(1, w, h));
    // The sides are clamped separately: 90000 is cut to 14400 while the 5 beside it stays.
    EXPECT_DOUBLE_EQ(w, 5);
    EXPECT_DOUBLE_EQ(h, 14400);
    ASSERT_TRUE(doc.PageSize(2, w, h));
    // The size is reported as displayed, so a rotation of 90 turns 612 x 792 into 792 x 612.
    EXPECT_DOUBLE_EQ(w, 792);
    EXPECT_DOUBLE_EQ(h, 612);
}

TEST(HostileBook, TextOfAHeavyPageTimesOutAndTheNextPageIsRead)
{
    THostileRow row{"text", R"({"pages":[{"operators":400000},{"text":[{"text":"after"}]}]})", {}, -1, -1, {}, -1, {}};
    TMemorySource source(MakeBook(row));
    TPdfEngineDocument doc(Engine());
    ASSERT_EQ(int(doc.Open(&source)), int(EPdfLoadState::Ready));
    TPdfTextModel text;
    EXPECT_EQ(int(doc.ExtractText(0, text)), int(EPdfBlockState::TimedOut));
    // A timeout must leave no partial text behind. The same model is then filled from page 1,
    // which also shows that it can be reused.
    EXPECT_EQ(text.Count(), 0);
    EXPECT_EQ(int(doc.ExtractText(1, text)), int(EPdfBlockState::Rendered));
    EXPECT_EQ(text.Find(U"after").size(), 1u);
}
