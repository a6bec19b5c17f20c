#include "libpdflinks/TLimitedPipeline.h"

#include <stdexcept>

namespace pdflinks {

void TLimitedPipeline::write(unsigned char const* data, size_t length)
{
    if (m_exceeded || length > m_limit - m_data.size()) {
        m_exceeded = true;
        throw std::length_error("hot-area data over its size limit");
    }
    m_data.append(reinterpret_cast<const char*>(data), length);
}

} // namespace pdflinks
