#pragma once

#include "content/ZavHeader.h"

// Helpers shared by the sources of the header library.
ZavEntry zavToEntry(const unsigned char* raw);
// The extended-header length is set, at most 1312 and at least minExt.
bool zavHasExt(FILE* f, uint32_t minExt);
int64_t zavFileSize(FILE* f);
// Checks magic and extended length, then gives the page block's byte offset (0 for none) and
// its page count (below 1000): 0, -11 or -12.
int zavPageBlock(FILE* f, uint64_t* block, int* count);
// The stream forms behind getISLIFlagCode and getZAVHeaderInfo.
int zavIsliFlagCode(FILE* f, char* out24);
int zavHeaderInfo(FILE* f, ZavHeaderInfo* out);
