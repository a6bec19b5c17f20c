#pragma once

#include <cstddef>
#include <cstdint>

namespace pdflinks {

// Reads over the caller's bytes. A read at or past the end yields 0, sets the error flag and
// does not move the cursor, so short data reads as zeros.
class TByteCursor
{
public:
    TByteCursor(const unsigned char* data, size_t length) : m_data(data), m_length(length) {}

    bool AtEnd() const { return m_position >= m_length; }
    size_t Remaining() const { return m_length - m_position; }
    bool Failed() const { return m_failed; }

    uint8_t ReadByte();
    uint16_t ReadUInt16LE();
    uint32_t ReadUInt32LE();
    uint32_t ReadUInt32BE();
    // Copies at most the bytes that remain; returns how many it copied.
    size_t ReadBlock(void* out, size_t length);

private:
    const unsigned char* m_data = nullptr;
    size_t m_length = 0;
    size_t m_position = 0;
    bool m_failed = false;
};

} // namespace pdflinks
