/*
 * Builds values from single bytes by shifts, so the pointer needs no alignment; the caller
 * guarantees 2, 4 or 8 readable bytes.
 */
#pragma once

#include <cstdint>

// Fixed-width reads from byte buffers in either byte order, whatever the machine's order.
inline uint16_t ReadLe16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t ReadLe32(const unsigned char* p)
{
    // Widened before shifting: a p[3] of 0x80 or more, shifted by 24 as int, would reach the sign
    // bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t ReadLe64(const unsigned char* p)
{
    return uint64_t(ReadLe32(p)) | uint64_t(ReadLe32(p + 4)) << 32;
}
inline uint16_t ReadBe16(const unsigned char* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}
inline uint32_t ReadBe32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline uint64_t ReadBe64(const unsigned char* p)
{
    return uint64_t(ReadBe32(p)) << 32 | uint64_t(ReadBe32(p + 4));
}
