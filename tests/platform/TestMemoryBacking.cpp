#include "platform/MemoryBacking.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

struct Case {
    size_t size;
    size_t offset; // where the buffer starts in its allocation
};

class MemoryBackingTest : public ::testing::TestWithParam<Case>
{
};

uint8_t PatternAt(size_t i)
{
    return uint8_t(i * 131 + 7);
}

} // namespace

// Neither the buffer nor the bytes around it change, and the buffer stays writable.
TEST_P(MemoryBackingTest, KeepsEveryByte)
{
    const Case c = GetParam();
    std::vector<uint8_t> bytes(c.offset + c.size + 64);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = PatternAt(i);
    platform::BackForFilling(bytes.data() + c.offset, c.size);
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], PatternAt(i)) << i;
    for (size_t i = 0; i < c.size; ++i)
        bytes[c.offset + i] = uint8_t(~PatternAt(i));
    for (size_t i = 0; i < c.size; ++i)
        ASSERT_EQ(bytes[c.offset + i], uint8_t(~PatternAt(i))) << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, MemoryBackingTest,
                         ::testing::Values(Case{0, 0}, Case{1, 3}, Case{4095, 1}, Case{(1 << 20) + 3, 17},
                                           Case{(5 << 20) + 1, 4093}));

TEST(MemoryBacking, NullIsIgnored)
{
    platform::BackForFilling(nullptr, 4096);
}

// A fresh buffer has its whole pages in memory once backed, before anything is written to it.
TEST(MemoryBacking, FreshPagesAreResidentAfterwards)
{
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t length = 4 << 20;
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* base = static_cast<uint8_t*>(mapped);
    const size_t pages = length / page;
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(::mincore(base, length, resident.data()), 0);
    size_t before = 0;
    for (unsigned char r : resident)
        before += r & 1;
    EXPECT_EQ(before, 0u);
    // Starts and ends inside a page: only the pages wholly inside count.
    platform::BackForFilling(base + 100, length - 200);
    ASSERT_EQ(::mincore(base, length, resident.data()), 0);
    for (size_t i = 1; i + 1 < pages; ++i)
        EXPECT_EQ(resident[i] & 1, 1) << "page " << i;
    for (size_t i = 0; i < length; i += page)
        EXPECT_EQ(base[i], 0) << i;
    ::munmap(mapped, length);
}
