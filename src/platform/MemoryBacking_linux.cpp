#include "platform/MemoryBacking.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

const uintptr_t kHugePage = uintptr_t(2) << 20;

} // namespace

void BackForFilling(void* data, size_t size)
{
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (!data || size == 0 || pageSize <= 0)
        return;
    const uintptr_t page = uintptr_t(pageSize);
    const uintptr_t begin = uintptr_t(data);
    const uintptr_t end = begin + size;
    // Only whole pages inside the buffer: its neighbours in the heap are left alone.
    const uintptr_t hugeBegin = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t hugeEnd = end & ~(kHugePage - 1);
    if (hugeEnd > hugeBegin)
        ::madvise(reinterpret_cast<void*>(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    const uintptr_t pageBegin = (begin + page - 1) & ~(page - 1);
    const uintptr_t pageEnd = end & ~(page - 1);
    if (pageEnd > pageBegin)
        ::madvise(reinterpret_cast<void*>(pageBegin), pageEnd - pageBegin, MADV_POPULATE_WRITE);
#endif
}

} // namespace platform
