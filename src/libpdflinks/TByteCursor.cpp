/*
 * Decodes integers and raw blocks from a byte range while moving one shared position. The
 * multi-byte reads are built on ReadByte, so they inherit its end check and can be cut off in the
 * middle of a value.
 */
#include "libpdflinks/TByteCursor.h"

#include <algorithm>
#include <cstring>

namespace pdflinks {

uint8_t TByteCursor::ReadByte()
{
    if (m_position >= m_length) {
        m_failed = true;
        return 0;
    }
    return m_data[m_position++];
}

uint16_t TByteCursor::ReadUInt16LE()
{
    // Two statements fix the order of the reads, which a single expression would leave open. Bytes
    // 34 12 (hex) give 0x1234; if only 34 remains, the result is 0x0034 and the cursor is marked
    // failed.
    const uint16_t low = ReadByte();
    const uint16_t high = ReadByte();
    return static_cast<uint16_t>(low | (high << 8));
}

uint32_t TByteCursor::ReadUInt32LE()
{
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8)
        value |= static_cast<uint32_t>(ReadByte()) << shift;
    return value;
}

uint32_t TByteCursor::ReadUInt32BE()
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | ReadByte();
    return value;
}

size_t TByteCursor::ReadBlock(void* out, size_t length)
{
    const size_t count = std::min(length, Remaining());
    if (count < length)
        m_failed = true;
    // With nothing to copy, memcpy is skipped, because it must not be given a null pointer even
    // for zero bytes.
    if (count > 0)
        std::memcpy(out, m_data + m_position, count);
    m_position += count;
    return count;
}

} // namespace pdflinks
