// Built with ThreadSanitizer: a description large enough to be outlined on several threads, then
// looked up from several threads at once while one of them makes the index read the whole
// document; every answer must be the whole document's.
#include "libzavx-universal/containers/ZOZUCodeIndex.h"
#include "tests/libzavx-universal/MediaVaultTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Link i carries the one reference r(i % 7), and resource rk has path pk, so the right answer
// follows from the code alone: link 9 refers to r2 and must resolve to "p2".
std::string description(int links)
{
    std::string text = "<ZAVCodeResources><ZAVCodeResourcesInfo><Version>2.0</Version></ZAVCodeResourcesInfo><Links>";
    for (int i = 0; i < links; ++i)
        text += "<Link Type=\"Normal\"><ZAVCode>" + std::to_string(i) + "</ZAVCode><ResourceRefs><ResourceRef>r"
                + std::to_string(i % 7) + "</ResourceRef></ResourceRefs></Link>";
    text += "</Links><Resources>";
    for (int i = 0; i < 7; ++i)
        text += "<Resource><UUID>r" + std::to_string(i) + "</UUID><Path>p" + std::to_string(i) + "</Path></Resource>";
    return text + "</Resources></ZAVCodeResources>";
}

TEST(ZozuCodeIndexTsan, LookupsFromSeveralThreads)
{
    mvtest::LogCapture quiet;
    const std::string text = description(30000);
    ASSERT_GT(text.size(), 3 * kOutlineMinPiece);
    for (int round = 0; round < 3; ++round) {
        // The index takes the buffer over, so each round hands it a fresh copy. The copy includes
        // the terminating zero, while the size passed on leaves it out.
        auto copy = std::make_unique<char[]>(text.size() + 1);
        std::memcpy(copy.get(), text.c_str(), text.size() + 1);
        ZOZUCodeIndex index(std::move(copy), text.size());
        ASSERT_TRUE(index.parse());
        ASSERT_TRUE(index.outlined());
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        // Thread t starts at t and steps by 97, so no two threads ask for the same code, yet
        // together they range over the whole document.
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = t; i < 30000; i += 97) {
                    const auto found = index.resourcesOf(std::to_string(i));
                    if (found.size() != 1 || found[0].Path != "p" + std::to_string(i % 7))
                        ++wrong;
                    // Only thread 0 asks for the full link list, first at i = 15035 (97 * 155),
                    // when the other threads are likely to be in the middle of their own lookups.
                    if (t == 0 && i > 15000 && index.links().size() != 30000)
                        ++wrong;
                }
            });
        }
        // Joining comes first because the threads use index and wrong by reference, and both end
        // with the round.
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_TRUE(index.wholeRead());
    }
}

} // namespace
