/*
 * Reads single fields of a ".zav" container from an open stream at fixed byte offsets. A reader
 * tests the stream and the five magic bytes, then, for fields from 1072 on, the extended-header
 * length through zavHasExt, and fetches the bytes with zavReadAt. That function seeks from the
 * start of the file, so the readers can be called in any order and need not restore the stream
 * position. The page readers get the block's place and page count from zavPageBlock. Byte order
 * differs by field: block references are big-endian, the extended length is little-endian.
 */
#include "content/ZavHeader.h"

#include "content/ByteOrder.h"
#include "content/ZavHeaderPrivate.h"

#include <cstring>

namespace {

const uint32_t kMaxExtLength = 1312;

// -11 for a null stream, -1 for a null output, -12 for a bad magic, else 0.
int checkStream(FILE* f, const void* out)
{
    // The stream is tested before the output, so a call with both null gives -11.
    if (!f)
        return ZAV_CANNOT_OPEN;
    if (!out)
        return ZAV_BAD_ARGUMENT;
    return checkZAVMagic(f) ? ZAV_OK : ZAV_BAD_FILE;
}

int readPlainField(FILE* f, uint64_t offset, size_t size, void* out)
{
    const int result = checkStream(f, out);
    if (result != ZAV_OK)
        return result;
    return zavReadAt(f, offset, size, out) ? ZAV_OK : ZAV_BAD_FILE;
}

// An entry of the extended header: the output is zeroed once the magic is right.
int readEntry(FILE* f, uint32_t minExt, uint64_t at, ZavEntry* out)
{
    const int result = checkStream(f, out);
    if (result != ZAV_OK)
        return result;
    *out = ZavEntry{0, 0};
    unsigned char raw[8];
    if (!zavHasExt(f, minExt) || !zavReadAt(f, at, sizeof raw, raw))
        return ZAV_BAD_FILE;
    *out = zavToEntry(raw);
    return ZAV_OK;
}

// A list of 16-bit units whose place (16-byte units) and count are stored at 'at'.
int readList(FILE* f, uint32_t minExt, uint64_t at, unsigned char* out512)
{
    const int result = checkStream(f, out512);
    if (result != ZAV_OK)
        return result;
    std::memset(out512, 0, 512);
    unsigned char ref[8];
    if (!zavHasExt(f, minExt) || !zavReadAt(f, at, sizeof ref, ref))
        return ZAV_BAD_FILE;
    const uint32_t count = ReadBe32(ref + 4);
    // 256 units of two bytes fill the 512-byte output exactly; a larger count would write past it.
    if (count < 1 || count > 256)
        return ZAV_BAD_FILE;
    // The place is widened before it is multiplied: a stored 0x10000000 means byte 4294967296,
    // which 32 bits cannot hold.
    return zavReadAt(f, uint64_t(ReadBe32(ref)) * 16, count * 2, out512) ? ZAV_OK : ZAV_BAD_FILE;
}

// A value of the extended header, or -11 / -12.
int readExtValue(FILE* f, uint32_t minExt, uint64_t at, size_t size)
{
    if (!f)
        return ZAV_CANNOT_OPEN;
    // size must be 1 or 2, as the read goes into these two bytes. The result is at most 65535 and
    // cannot be mistaken for a negative error code.
    unsigned char raw[2] = {0, 0};
    if (!checkZAVMagic(f) || !zavHasExt(f, minExt) || !zavReadAt(f, at, size, raw))
        return ZAV_BAD_FILE;
    return size == 1 ? raw[0] : ReadLe16(raw);
}

} // namespace

ZavEntry zavToEntry(const unsigned char* raw)
{
    return ZavEntry{uint64_t(ReadBe32(raw)) * 16, ReadBe32(raw + 4)};
}

bool zavHasExt(FILE* f, uint32_t minExt)
{
    // zavExtLength also gives 0 when its read fails, so a file that ends before byte 1072 is
    // refused here whatever minExt is.
    const uint32_t length = zavExtLength(f);
    return length != 0 && length <= kMaxExtLength && length >= minExt;
}

int64_t zavFileSize(FILE* f)
{
    // Leaves the stream at its end, which does not disturb zavReadAt because it seeks first.
    return fseeko(f, 0, SEEK_END) == 0 ? int64_t(ftello(f)) : -1;
}

extern "C" {

int checkZAVMagic(FILE* f)
{
    static const unsigned char magic[5] = {'Z', 'A', 'V', 0, 14};
    unsigned char head[5];
    return f && zavReadAt(f, 0, sizeof head, head) && std::memcmp(head, magic, 5) == 0;
}

int zavReadAt(FILE* f, uint64_t offset, size_t count, void* buffer)
{
    if (!f || offset > uint64_t(INT64_MAX) || fseeko(f, off_t(offset), SEEK_SET) != 0)
        return 0;
    // A short read returns 0 but may already have changed part of the buffer.
    return std::fread(buffer, 1, count, f) == count;
}

uint32_t zavExtLength(FILE* f)
{
    unsigned char raw[4];
    return zavReadAt(f, 1068, sizeof raw, raw) ? ReadLe32(raw) : 0;
}

void zavFormat15Digits(uint64_t value, char* out15)
{
    value %= 1000000000000000ULL;
    // Filled from the right, so unused places on the left become zeros: 12300000 gives
    // "000000012300000".
    for (int i = 14; i >= 0; --i) {
        out15[i] = char('0' + value % 10);
        value /= 10;
    }
}

char zavCheckDigit(const char* digits21)
{
    int sum = 0;
    for (int i = 0; i < 21; ++i) {
        const char c = digits21[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : 0;
        const int v = i % 2 ? 2 * d : d;
        // Taking 9 from a two-digit product adds its digits: 7 doubled is 14, and 14 - 9 = 5 = 1 +
        // 4.
        sum += v - 9 * (v / 10);
    }
    // The outer remainder turns a sum that is a multiple of ten into '0': a sum of 36 gives '4', a
    // sum of 40 gives '0'.
    return char('0' + (10 - sum % 10) % 10);
}

int getZAVBookName_F(FILE* f, unsigned char* out512)
{
    return readPlainField(f, 15, 512, out512);
}
int getZAVPublishing_F(FILE* f, unsigned char* out512)
{
    return readPlainField(f, 527, 512, out512);
}
int getZAVGUID_F(FILE* f, unsigned char* out16)
{
    return readPlainField(f, 1039, 16, out16);
}

int64_t getZAVPrefixNo_F(FILE* f)
{
    if (!f)
        return ZAV_CANNOT_OPEN;
    unsigned char raw[8];
    if (!checkZAVMagic(f) || !zavReadAt(f, 5, sizeof raw, raw))
        return ZAV_BAD_FILE;
    return int64_t(ReadBe64(raw));
}

int getZAVLanguageVersion_F(FILE* f, uint16_t* out)
{
    // Unlike in checkStream, the output comes first here, so a null stream still leaves the
    // default of 1 in it.
    if (!out)
        return ZAV_BAD_ARGUMENT;
    *out = 1;
    if (!f)
        return ZAV_CANNOT_OPEN;
    unsigned char raw[2];
    if (!checkZAVMagic(f) || !zavHasExt(f, 18) || !zavReadAt(f, 1088, sizeof raw, raw))
        return ZAV_BAD_FILE;
    *out = ReadBe16(raw);
    return ZAV_OK;
}

int getZAVLanguageVersionName_F(FILE* f, unsigned char* out512)
{
    return readList(f, 18, 2140, out512);
}
int getZAVList2148_F(FILE* f, unsigned char* out512)
{
    return readList(f, 18, 2148, out512);
}
int getZAVList2156_F(FILE* f, unsigned char* out512)
{
    return readList(f, 1092, 2156, out512);
}
int getZAVList2172_F(FILE* f, unsigned char* out512)
{
    return readList(f, 1092, 2172, out512);
}
int getZAVCover_F(FILE* f, ZavEntry* out)
{
    // The minimum length is the end of the field counted from 1072: 8 for this entry, 16 for the
    // one at 1080.
    return readEntry(f, 8, 1072, out);
}
int getZAVEntry1080_F(FILE* f, ZavEntry* out)
{
    return readEntry(f, 16, 1080, out);
}
int getZAVServiceEntry_F(FILE* f, ZavEntry* out)
{
    return readEntry(f, 1100, 2164, out);
}
int getZAVByte1091_F(FILE* f)
{
    return readExtValue(f, 20, 1091, 1);
}
int getZAVValue2118_F(FILE* f)
{
    return readExtValue(f, 1048, 2118, 2);
}

int getZAVPageCount_F(FILE* f)
{
    uint64_t block = 0;
    int count = 0;
    const int result = zavPageBlock(f, &block, &count);
    return result != ZAV_OK ? result : count;
}

int getZAVPageImage_F(FILE* f, int index, ZavEntry* out)
{
    // Index 999 passes this test but ends as -12 below, since zavPageBlock allows at most 999
    // pages.
    if (index < 0 || index > 999)
        return ZAV_BAD_ARGUMENT;
    const int result = checkStream(f, out);
    if (result != ZAV_OK)
        return result;
    *out = ZavEntry{0, 0};
    uint64_t block = 0;
    int count = 0;
    unsigned char raw[8];
    // The entries start 6 bytes into the block, after its length and page count, so index 2 is
    // read at block + 22.
    if (zavPageBlock(f, &block, &count) != ZAV_OK || block == 0 || index >= count
        || !zavReadAt(f, block + 6 + 8 * uint64_t(index), sizeof raw, raw))
        return ZAV_BAD_FILE;
    *out = zavToEntry(raw);
    return ZAV_OK;
}

int getZAVPageEntries_F(FILE* f, ZavEntry* out1000)
{
    if (!f)
        return ZAV_CANNOT_OPEN;
    if (!out1000)
        return ZAV_BAD_ARGUMENT;
    uint64_t block = 0;
    int count = 0;
    // A file without a page block is an error here, while getZAVPageCount_F returns 0 for it.
    if (zavPageBlock(f, &block, &count) != ZAV_OK || block == 0)
        return ZAV_BAD_FILE;
    unsigned char raw[8 * 999];
    if (!zavReadAt(f, block + 6, 8 * size_t(count), raw))
        return ZAV_BAD_FILE;
    // The output is written after the read has succeeded, so a failure leaves the caller's array
    // as it was.
    for (int i = 0; i < 1000; ++i)
        out1000[i] = i < count ? zavToEntry(raw + 8 * i) : ZavEntry{0, 0};
    return count;
}

} // extern "C"
