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
    if (m_exceeded || length > m_limit - m_size) {
        m_exceeded = true;
        throw std::length_error("hot-area data over its size limit");
    }
    if (m_size + length > m_capacity) {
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

} // namespace pdflinks
