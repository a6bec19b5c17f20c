#include "platform/MemoryBacking.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

// Huge pages are not asked for: where the system compacts memory for them on demand, a busy
// machine then stalls longer than the page faults would have cost.
void BackForFilling(void* data, size_t size)
{
#ifdef MADV_POPULATE_WRITE
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (!data || size == 0 || pageSize <= 0)
        return;
    const uintptr_t page = uintptr_t(pageSize);
    const uintptr_t begin = uintptr_t(data);
    const uintptr_t end = begin + size;
    // Only whole pages inside the buffer: its neighbours in the heap are left alone.
    const uintptr_t pageBegin = (begin + page - 1) & ~(page - 1);
    const uintptr_t pageEnd = end & ~(page - 1);
    // A megabyte at a time: the call holds the process's memory map for its whole range, and other
    // threads that map memory meanwhile (a new thread's stack, a large allocation) wait for it.
    const uintptr_t step = uintptr_t(1) << 20;
    for (uintptr_t at = pageBegin; at < pageEnd; at += step) {
        const uintptr_t length = pageEnd - at < step ? pageEnd - at : step;
        if (::madvise(reinterpret_cast<void*>(at), length, MADV_POPULATE_WRITE) != 0)
            return;
    }
#else
    (void)data;
    (void)size;
#endif
}

} // namespace platform
