#pragma once

#include <cstdint>

// The pen's 7 code bytes as a printed code: one 56-bit number, first byte most significant,
// printed as 18 digits whose last is a check digit. On success dst gets the 15 code digits
// (positions 2 to 16) and a zero byte, codeType the digit at position 1. A zero number or a
// wrong check digit gives false and leaves dst and codeType alone.
bool convertRawZAVCode(const uint8_t raw[7], char dst[16], int32_t& codeType);
