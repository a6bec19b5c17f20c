#pragma once

#include <cstdint>
#include <cstdio>

// Readers of single header fields of a ".zav" container. Each reader has a stream form (_F,
// an open FILE), a narrow-path form (UTF-8) and a wide-path form (UTF-16); the path forms open
// the file, call the stream form and close it. Nothing is cached and no state is kept, so
// every function may run on any thread (two calls must not share one stream at once).
//
// Results: 0 success; -11 the file cannot be opened or the stream is null; -12 bad magic, an
// extended-header length out of range, a short read, or a bad count or offset; -1 a bad
// argument. Value readers return the value (0 or more) instead of 0.
extern "C" {

typedef char16_t ZavWChar;

enum { ZAV_OK = 0, ZAV_BAD_ARGUMENT = -1, ZAV_CANNOT_OPEN = -11, ZAV_BAD_FILE = -12 };

// A stored block: offset in bytes (the stored 16-byte units times 16) and size in bytes.
struct ZavEntry {
    uint64_t offset;
    uint32_t size;
};

struct ZavCodeRange64 {
    uint64_t start;
    uint64_t end;
};

struct ZavHotlinkPoint {
    double x1, y1, x2, y2, x3, y3;
    ZavHotlinkPoint* next;
};

struct ZavHotlinkPath {
    ZavHotlinkPoint* points;
    ZavHotlinkPath* next;
};

// One hot-link record: the code suffix of a hot area, its page (from 1) and its outlines.
struct ZavHotlink {
    uint32_t id;
    uint16_t pageNo;
    ZavHotlinkPath* paths;
    ZavHotlink* next;
};

struct ZavHeaderInfo {
    unsigned char bookName[512];
    unsigned char publisher[512];
    uint64_t prefix;
    uint16_t languageVersion;
    unsigned char guid[16];
    unsigned char padding[2];
    ZavEntry cover;
    int byte1091; // the byte, or -12
};

// UTF-16 texts of 256 units (512 bytes), as stored.
int getZAVBookNameW(const ZavWChar* path, unsigned char* out512);
int getZAVBookName(const char* path, unsigned char* out512);
int getZAVBookName_F(FILE* f, unsigned char* out512);
int getZAVPublishingW(const ZavWChar* path, unsigned char* out512);
int getZAVPublishing(const char* path, unsigned char* out512);
int getZAVPublishing_F(FILE* f, unsigned char* out512);
int getZAVGUIDW(const ZavWChar* path, unsigned char* out16);
int getZAVGUID(const char* path, unsigned char* out16);
int getZAVGUID_F(FILE* f, unsigned char* out16);
// The prefix number, or -11 / -12.
int64_t getZAVPrefixNoW(const ZavWChar* path);
int64_t getZAVPrefixNo(const char* path);
int64_t getZAVPrefixNo_F(FILE* f);
// out is set to 1 before the read.
int getZAVLanguageVersionW(const ZavWChar* path, uint16_t* out);
int getZAVLanguageVersion(const char* path, uint16_t* out);
int getZAVLanguageVersion_F(FILE* f, uint16_t* out);
int getZAVLanguageVersionNameW(const ZavWChar* path, unsigned char* out512);
int getZAVLanguageVersionName(const char* path, unsigned char* out512);
int getZAVLanguageVersionName_F(FILE* f, unsigned char* out512);
int getZAVCoverW(const ZavWChar* path, ZavEntry* out);
int getZAVCover(const char* path, ZavEntry* out);
int getZAVCover_F(FILE* f, ZavEntry* out);
// Page index from 0; -1 for an index above 999.
int getZAVPageImageW(const ZavWChar* path, int index, ZavEntry* out);
int getZAVPageImage(const char* path, int index, ZavEntry* out);
int getZAVPageImage_F(FILE* f, int index, ZavEntry* out);
// The page count; 0 without a page block.
int getZAVPageCountW(const ZavWChar* path);
int getZAVPageCount(const char* path);
int getZAVPageCount_F(FILE* f);
// Fills 1000 entries (those past the page count zeroed); the page count.
int getZAVPageEntriesW(const ZavWChar* path, ZavEntry* out1000);
int getZAVPageEntries(const char* path, ZavEntry* out1000);
int getZAVPageEntries_F(FILE* f, ZavEntry* out1000);
// The number of records; the list is handed out only when there is one, and freed by the
// caller with freeZAVHotlinks. 0 without a page block.
int getZAVHotlinks(const ZavWChar* path, ZavHotlink** out);
int getZAVHotlinksA(const char* path, ZavHotlink** out);
int getZAVHotlinks_F(FILE* f, ZavHotlink** out);
// Service code (6 characters, not terminated), suffix length, range count and up to 10 ranges.
// A missing or bad block is not reported: 0 with the defaults of service code "000000".
int getZAVServerCodeW(const ZavWChar* path, char* serviceCode6, int* suffixLength, int* rangeCount,
                      ZavCodeRange64* ranges10);
int getZAVServerCode(const char* path, char* serviceCode6, int* suffixLength, int* rangeCount,
                     ZavCodeRange64* ranges10);
int getZAVServerCode_F(FILE* f, char* serviceCode6, int* suffixLength, int* rangeCount, ZavCodeRange64* ranges10);
// "SSSSSS-DDDDDDDDDDDDDDD-C" (24 characters, not terminated: pass a zeroed buffer of 25).
int getISLIFlagCodeW(const ZavWChar* path, char* out24);
int getISLIFlagCode(const char* path, char* out24);
int getZAVEntry1080W(const ZavWChar* path, ZavEntry* out);
int getZAVEntry1080(const char* path, ZavEntry* out);
int getZAVEntry1080_F(FILE* f, ZavEntry* out);
// The entry of the service-code block at 2164; refused when the extended head ends before it.
int getZAVServiceEntryW(const ZavWChar* path, ZavEntry* out);
int getZAVServiceEntry(const char* path, ZavEntry* out);
int getZAVServiceEntry_F(FILE* f, ZavEntry* out);
int getZAVByte1091W(const ZavWChar* path);
int getZAVByte1091(const char* path);
int getZAVByte1091_F(FILE* f);
int getZAVValue2118W(const ZavWChar* path);
int getZAVValue2118(const char* path);
int getZAVValue2118_F(FILE* f);
// 16-bit lists: count units copied as stored into a zeroed 512-byte buffer.
int getZAVList2148W(const ZavWChar* path, unsigned char* out512);
int getZAVList2148(const char* path, unsigned char* out512);
int getZAVList2148_F(FILE* f, unsigned char* out512);
int getZAVList2156W(const ZavWChar* path, unsigned char* out512);
int getZAVList2156(const char* path, unsigned char* out512);
int getZAVList2156_F(FILE* f, unsigned char* out512);
int getZAVList2172W(const ZavWChar* path, unsigned char* out512);
int getZAVList2172(const char* path, unsigned char* out512);
int getZAVList2172_F(FILE* f, unsigned char* out512);
int getZAVHeaderInfoW(const ZavWChar* path, ZavHeaderInfo* out);
int getZAVHeaderInfo(const char* path, ZavHeaderInfo* out);

// 1 when the first five bytes are "ZAV", 0, 14.
int checkZAVMagic(FILE* f);
// 1 when the seek from the start succeeds and exactly count bytes are read.
int zavReadAt(FILE* f, uint64_t offset, size_t count, void* buffer);
FILE* zavFopen(const char* path);
FILE* zavWfopen(const ZavWChar* path);
// The last 15 decimal digits of value, zero-padded (15 characters, not terminated).
void zavFormat15Digits(uint64_t value, char* out15);
// The check digit (an ASCII digit) of 21 ASCII digits: odd positions from the left doubled.
char zavCheckDigit(const char* digits21);
// The extended-header length stored at 1068, or 0.
uint32_t zavExtLength(FILE* f);
// Builds the list from record bytes; the number of records, or -12 (nothing handed out).
int parseZAVHotlinks(const unsigned char* bytes, size_t length, unsigned count, ZavHotlink** out);
void freeZAVHotlinks(ZavHotlink* list);

} // extern "C"
