/*
 * Works out the service code, suffix length and code ranges of a container, and builds the
 * 24-character flag code and the header summary. getZAVServerCode_F first fills in defaults made
 * from the prefix number, then replaces them as far as readServiceBlock finds a usable block.
 * zavIsliFlagCode formats the start of the first range, and so depends on those defaults being set
 * even when the call fails.
 */
#include "content/ZavHeader.h"

#include "content/ByteOrder.h"
#include "content/ZavHeaderPrivate.h"

#include <cstring>

namespace {

// Ten ranges with a start and an end each.
const size_t kMaxValues = 20;
// The block head plus the most range bounds that are read.
const size_t kMaxBlockRead = 19 + 8 * kMaxValues;

struct ServiceOutputs {
    char* code;
    int* suffixLength;
    int* rangeCount;
    ZavCodeRange64* ranges;
};

void setSingleRange(const ServiceOutputs& out, uint64_t prefix, uint64_t scale)
{
    *out.rangeCount = 1;
    // With prefix 123 and scale 100000 the range runs from 12300000 to 12399999. The scale is ten
    // to the power of the suffix length: 5 digits go with 100000, 3 with 1000.
    out.ranges[0] = ZavCodeRange64{prefix * scale, prefix * scale + scale - 1};
}

// Reads the block at the entry at 2164; false when it is missing or unreadable.
bool readServiceBlock(FILE* f, unsigned char* block, size_t* size)
{
    unsigned char raw[8];
    const int64_t fileSize = zavFileSize(f);
    if (!checkZAVMagic(f) || !zavHasExt(f, 1100) || !zavReadAt(f, 2164, sizeof raw, raw) || fileSize < 0)
        return false;
    const ZavEntry entry = zavToEntry(raw);
    if (entry.size < 14 || entry.offset > uint64_t(fileSize) || entry.size > uint64_t(fileSize) - entry.offset)
        return false;
    *size = entry.size;
    // *size keeps the full size of the entry, though at most kMaxBlockRead bytes are loaded. The
    // zero fill makes fields beyond a short block read as 0.
    const size_t wanted = *size < kMaxBlockRead ? *size : kMaxBlockRead;
    std::memset(block, 0, kMaxBlockRead);
    return zavReadAt(f, entry.offset, wanted, block);
}

// A count larger than the block holds is cut to the ranges that fit in it.
void readRanges(const unsigned char* block, size_t size, const ServiceOutputs& out)
{
    // For a block of 60 bytes, (60 - 19) / 16 = 2 ranges fit, so a stored count of 5 becomes 2.
    const size_t fitting = size > 19 ? (size - 19) / 16 : 0;
    const size_t stored = ReadBe16(block + 17);
    *out.rangeCount = int(stored < fitting ? stored : fitting);
    // The count may exceed ten in a large block, but the loop stops after 20 values and writes no
    // further than ranges[9]. With a count of 0 the default range stays in ranges[0].
    for (size_t i = 0; i < 2 * size_t(*out.rangeCount) && i < kMaxValues; ++i) {
        const uint64_t value = ReadBe64(block + 19 + 8 * i);
        if (i % 2 == 0)
            out.ranges[i / 2].start = value;
        else
            out.ranges[i / 2].end = value;
    }
}

} // namespace

extern "C" {

int getZAVServerCode_F(FILE* f, char* serviceCode6, int* suffixLength, int* rangeCount, ZavCodeRange64* ranges10)
{
    if (!serviceCode6 || !suffixLength || !rangeCount || !ranges10)
        return ZAV_BAD_ARGUMENT;
    const ServiceOutputs out{serviceCode6, suffixLength, rangeCount, ranges10};
    // A failed prefix read leaves the defaults at prefix 0, not at the error value.
    const int64_t prefixRead = getZAVPrefixNo_F(f);
    const uint64_t prefix = prefixRead > 0 ? uint64_t(prefixRead) : 0;
    std::memcpy(serviceCode6, "000000", 6);
    *suffixLength = 5;
    // The defaults are written before the null test, so a null stream returns -11 with the outputs
    // filled.
    setSingleRange(out, prefix, 100000);
    if (!f)
        return ZAV_CANNOT_OPEN;
    unsigned char block[kMaxBlockRead];
    size_t size = 0;
    if (!readServiceBlock(f, block, &size))
        return ZAV_OK;
    std::memcpy(serviceCode6, block + 7, 6);
    *suffixLength = ReadBe16(block + 15);
    // Compares bytes, so codes that sort after "000002" take the second branch. "000000" matches
    // no branch: it keeps the default range but takes its suffix length from the block.
    const int order = std::memcmp(serviceCode6, "000002", 6);
    if (order == 0) {
        readRanges(block, size, out);
    } else if (order > 0) {
        *suffixLength = 3;
        setSingleRange(out, prefix, 1000);
    } else if (std::memcmp(serviceCode6, "000001", 6) == 0) {
        // Service 000001 splits the code 12 + 3: its one range is prefix x 1000 ... + 999.
        setSingleRange(out, prefix, 1000);
    }
    return ZAV_OK;
}

} // extern "C"

int zavIsliFlagCode(FILE* f, char* out24)
{
    if (!out24)
        return ZAV_BAD_ARGUMENT;
    char code[6];
    int suffixLength = 0;
    int rangeCount = 0;
    ZavCodeRange64 ranges[10] = {};
    const int result = getZAVServerCode_F(f, code, &suffixLength, &rangeCount, ranges);
    char digits[21];
    std::memcpy(digits, code, 6);
    // Prefix 123 with the default service code gives "000000-000000012300000-0": the weighted
    // digits 2 + 2 + 6 add up to 10, hence the check digit 0.
    zavFormat15Digits(ranges[0].start, digits + 6);
    std::memcpy(out24, code, 6);
    out24[6] = '-';
    std::memcpy(out24 + 7, digits + 6, 15);
    out24[22] = '-';
    out24[23] = zavCheckDigit(digits);
    return result;
}

int zavHeaderInfo(FILE* f, ZavHeaderInfo* out)
{
    if (!out)
        return ZAV_BAD_ARGUMENT;
    if (!f)
        return ZAV_CANNOT_OPEN;
    // The name goes first because its reader also checks the magic. The prefix at 5 lies before
    // the name at 15, so a file that yielded the name holds the prefix too.
    int result = getZAVBookName_F(f, out->bookName);
    if (result == ZAV_OK)
        result = getZAVPublishing_F(f, out->publisher);
    if (result != ZAV_OK)
        return result;
    out->prefix = uint64_t(getZAVPrefixNo_F(f));
    result = getZAVLanguageVersion_F(f, &out->languageVersion);
    if (result == ZAV_OK)
        result = getZAVGUID_F(f, out->guid);
    if (result == ZAV_OK) {
        out->padding[0] = out->padding[1] = 0;
        result = getZAVCover_F(f, &out->cover);
    }
    // An error of this last field is stored in the field and does not change the result.
    if (result == ZAV_OK)
        out->byte1091 = getZAVByte1091_F(f);
    return result;
}
