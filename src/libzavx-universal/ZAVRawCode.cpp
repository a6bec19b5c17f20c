/*
 * Turns the seven raw bytes into decimal text and accepts it only when the last digit matches the
 * checksum of the 17 before it.
 */
#include "libzavx-universal/ZAVRawCode.h"

#include <cstdio>
#include <cstring>

bool convertRawZAVCode(const uint8_t raw[7], char dst[16], int32_t& codeType)
{
    uint64_t value = 0;
    for (int i = 0; i < 7; ++i)
        value = value << 8 | raw[i];
    if (value == 0)
        return false;
    char digits[32];
    // Seven bytes hold at most 72057594037927935, which has 17 digits, so the padded text is
    // exactly 18 characters.
    std::snprintf(digits, sizeof(digits), "%018llu", static_cast<unsigned long long>(value));
    // Digits at odd positions count twice; a doubled digit adds its own two digits (14 -> 1 + 4).
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        const int digit = digits[i] - '0';
        const int weighted = i % 2 == 1 ? 2 * digit : digit;
        sum += weighted / 10 + weighted % 10;
    }
    // The number 19 passes: digits[16] makes the sum 1, and 10 - 1 equals the last digit 9.
    if (digits[17] - '0' != (10 - sum % 10) % 10)
        return false;
    codeType = digits[1] - '0';
    std::memcpy(dst, digits + 2, 15);
    dst[15] = '\0';
    return true;
}
