/*
 * Checks that one engine can serve several threads and that a render can be stopped from outside.
 * In the first test two threads each open their own document on the shared engine and must produce
 * the same bytes as a single-threaded run. The other two tests deal with Cancel, which ends a
 * render in progress, and with Stop, which makes later operations on that document fail. Sources
 * are declared before the documents that read them, so they outlive them.
 */
#include "pdf/engine/TPdfEngine.h"
#include "pdf/engine/TPdfEngineDocument.h"
#include "pdf/engine/TPdfTextModel.h"
#include "tests/pdf/TMemorySource.h"
#include "tests/pdf/TPdfFixture.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

std::vector<char> Book(const std::string& description)
{
    const std::string path = TPdfFixture::TempDir() + "/book.pdf";
    // A failed fixture gives an empty vector, which cannot be mistaken for a book.
    return TPdfFixture::Make(path, description) ? TPdfFixture::ReadFile(path) : std::vector<char>();
}

// The page at 612 x 792 pixels as a 2 x 2 grid of blocks, in one order or the other.
std::vector<TPdfBlockRequest> Blocks(int page, bool reversed)
{
    std::vector<TPdfBlockRequest> blocks;
    for (int i = 0; i < 4; ++i) {
        TPdfBlockRequest b;
        b.page = page;
        b.width = 612;
        b.height = 792;
        // The four blocks take the four rotations. For i = 3 this gives x 306, y 396 and rotation
        // 3, and the page is then 792 x 612 because an odd number of quarter turns swaps its
        // sides.
        b.rotation = i % 4;
        b.x = (i % 2) * 306;
        b.y = (i / 2) * 396;
        b.blockWidth = 306;
        b.blockHeight = 396;
        if (b.rotation % 2) {
            b.width = 792;
            b.height = 612;
        }
        blocks.push_back(b);
    }
    if (reversed)
        std::reverse(blocks.begin(), blocks.end());
    return blocks;
}

std::vector<std::vector<unsigned char>> RenderAll(TPdfEngine& engine, const std::vector<char>& bytes,
                                                  const std::vector<TPdfBlockRequest>& blocks)
{
    // Source and document are local to the call, so threads that run this at once share just the
    // engine and the const input.
    TMemorySource source(bytes);
    TPdfEngineDocument doc(engine);
    std::vector<std::vector<unsigned char>> out;
    // An unopened book or a failed block gives an empty result, which the callers detect by
    // asserting four blocks.
    if (doc.Open(&source) != EPdfLoadState::Ready)
        return out;
    for (const TPdfBlockRequest& b : blocks) {
        std::vector<unsigned char> pixels(size_t(b.blockWidth) * 4 * size_t(b.blockHeight));
        if (doc.RenderBlock(b, pixels.data(), b.blockWidth * 4) != EPdfBlockState::Rendered)
            return {};
        out.push_back(std::move(pixels));
    }
    // The text is thrown away. Extracting it makes this work overlap with the other thread's
    // rendering.
    TPdfTextModel text;
    doc.ExtractText(0, text);
    return out;
}

std::chrono::nanoseconds ThreadTime()
{
    // This clock counts the calling thread alone, so both readings of a measurement must be taken
    // on the thread that does the work.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

} // namespace

TEST(PdfEngineThreads, TwoThreadsRenderTheSameBlocksAsOne)
{
    const std::vector<char> bytes = Book(R"({"pages":[{"text":[{"text":"two threads\nsame pixels"}],"mark":true,
        "images":[{"pixels":[300,200]}],"paths":400,"cjk":[{"text":"打开文件"}]}]})");
    ASSERT_FALSE(bytes.empty());
    TPdfEngine engine;
    // The single-threaded result is the reference; it also warms the engine before the threads
    // start.
    const auto single = RenderAll(engine, bytes, Blocks(0, false));
    ASSERT_EQ(single.size(), 4u);
    std::vector<std::vector<unsigned char>> a, b;
    for (int round = 0; round < 3; ++round) {
        // The threads write to separate vectors, which are read only after both joins, so no lock
        // is needed. Opposite block orders make them work on different blocks at the same time.
        std::thread first([&] { a = RenderAll(engine, bytes, Blocks(0, false)); });
        std::thread second([&] { b = RenderAll(engine, bytes, Blocks(0, true)); });
        first.join();
        second.join();
        ASSERT_EQ(a.size(), 4u);
        ASSERT_EQ(b.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(a[i] == single[i]) << "block " << i;
            // b was rendered in reverse, so its block 3 belongs to block 0 of the reference. A
            // block is 306 x 396 x 4 = 484,704 bytes, and a single differing byte fails.
            EXPECT_TRUE(b[3 - i] == single[i]) << "block " << i;
        }
    }
}

TEST(PdfEngineThreads, CancelEndsAHeavyRender)
{
    const std::vector<char> bytes = Book(R"({"pages":[{"operators":6000000}]})");
    ASSERT_FALSE(bytes.empty());
    TPdfEngine engine;
    TMemorySource source(bytes);
    TPdfEngineDocument doc(engine);
    ASSERT_EQ(doc.Open(&source), EPdfLoadState::Ready);
    std::atomic<bool> done{false};
    // Starts with a value that the final check rejects, so the expected state can come only from
    // the render.
    EPdfBlockState state = EPdfBlockState::Rendered;
    std::vector<unsigned char> pixels(612 * 4 * 792);
    // The render's own processor time: on a loaded machine the wall clock also counts the time
    // the threads wait for a core.
    std::chrono::nanoseconds spent{0};
    std::thread worker([&] {
        TPdfBlockRequest b;
        b.page = 0;
        b.width = b.blockWidth = 612;
        b.height = b.blockHeight = 792;
        const auto start = ThreadTime();
        state = doc.RenderBlock(b, pixels.data(), 612 * 4);
        spent = ThreadTime() - start;
        // Set last, so the loop below goes on cancelling until the render has returned.
        done = true;
    });
    // Cancel reaches only a running render, so it is repeated until the render has ended.
    while (!done) {
        doc.Cancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    EXPECT_LT(spent, std::chrono::seconds(1));
    EXPECT_EQ(state, EPdfBlockState::Cancelled);
}

TEST(PdfEngineThreads, StopFailsEveryLaterOperation)
{
    const std::vector<char> bytes = Book(R"({"pages":[{},{}]})");
    TPdfEngine engine;
    TMemorySource source(bytes);
    TPdfEngineDocument doc(engine);
    ASSERT_EQ(doc.Open(&source), EPdfLoadState::Ready);
    doc.Stop();
    std::vector<unsigned char> pixels(100 * 4 * 100);
    TPdfBlockRequest b;
    b.page = 1;
    b.width = b.blockWidth = 100;
    b.height = b.blockHeight = 100;
    // Rendering after Stop reports Cancelled although the page itself is sound.
    EXPECT_EQ(doc.RenderBlock(b, pixels.data(), 400), EPdfBlockState::Cancelled);
    TPdfEngineDocument late(engine);
    // Stop before Open holds as well: the open ends as Stopped, with a source that served the
    // first document.
    late.Stop();
    EXPECT_EQ(late.Open(&source), EPdfLoadState::Stopped);
}
