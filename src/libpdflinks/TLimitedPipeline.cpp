/*
 * Collects decoded bytes in one malloc-family buffer that may not grow past m_limit. Data arrives
 * either in pieces through write, or directly: Room hands out the full-limit buffer and Commit
 * then records how much of it was filled. Both ways keep m_size within m_capacity and m_capacity
 * within m_limit.
 */
#include "libpdflinks/TLimitedPipeline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace pdflinks {

TLimitedPipeline::~TLimitedPipeline()
{
    std::free(m_bytes);
}

void TLimitedPipeline::write(unsigned char const* data, size_t length)
{
    // Subtracting from the limit avoids the overflow that m_size + length could cause. Once
    // exceeded, further writes fail too, even small ones that would fit.
    if (m_exceeded || length > m_limit - m_size) {
        m_exceeded = true;
        throw std::length_error("hot-area data over its size limit");
    }
    if (m_size + length > m_capacity) {
        // Grows to the largest of double the capacity, the size needed and 64 KiB, cut to the
        // limit. With an ample limit, a first write of 100 bytes allocates 64 KiB.
        const size_t capacity = std::min(m_limit, std::max<size_t>({m_capacity * 2, m_size + length, 64 * 1024}));
        void* grown = std::realloc(m_bytes, capacity);
        if (!grown)
            throw std::bad_alloc();
        m_bytes = static_cast<unsigned char*>(grown);
        m_capacity = capacity;
    }
    if (length > 0)
        std::memcpy(m_bytes + m_size, data, length);
    m_size += length;
}

// The pointer is valid until the next call that reallocates or frees the buffer, Commit included.
unsigned char* TLimitedPipeline::Room()
{
    if (m_capacity < m_limit) {
        void* grown = std::realloc(m_bytes, m_limit);
        if (!grown)
            throw std::bad_alloc();
        m_bytes = static_cast<unsigned char*>(grown);
        m_capacity = m_limit;
    }
    return m_bytes;
}

void TLimitedPipeline::Commit(size_t size)
{
    m_size = std::min(size, m_capacity);
    // Zero is handled apart because realloc to size 0 is not portable: it may free the block and
    // return null, which would look like a failed shrink.
    if (m_size == 0) {
        std::free(m_bytes);
        m_bytes = nullptr;
        m_capacity = 0;
        return;
    }
    // Shrinking in place or by remapping; a failure keeps the larger block, which is still right.
    if (void* shrunk = std::realloc(m_bytes, m_size)) {
        m_bytes = static_cast<unsigned char*>(shrunk);
        m_capacity = m_size;
    }
}

} // namespace pdflinks
