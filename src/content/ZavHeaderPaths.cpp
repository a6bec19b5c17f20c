// The path forms of the header library: each opens the file, runs the stream form, closes.
#include "content/ZavHeader.h"

#include "content/ZavHeaderPrivate.h"

namespace {

// Longest wide path accepted; the UTF-8 form needs at most three bytes per unit.
const size_t kMaxWidePath = 4096;

// Converts a zero-terminated UTF-16 path to UTF-8. It returns false, with out left unterminated,
// when the path has more than kMaxWidePath units or out is too small.
bool toUtf8(const ZavWChar* path, char* out, size_t outSize)
{
    size_t o = 0;
    for (size_t i = 0; path[i]; ++i) {
        if (i >= kMaxWidePath)
            return false;
        uint32_t c = path[i];
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. Looking at path[i + 1] stays inside the string because path[i] is not the
        // terminator, and ++i consumes the second half so that it is not taken for a lone one. A
        // half without its partner becomes U+FFFD.
        if (c >= 0xD800 && c < 0xDC00 && path[i + 1] >= 0xDC00 && path[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (path[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        // Asks for room for the longest form, four bytes, and the terminator, so the branches
        // below can write without checks of their own.
        if (o + 5 > outSize)
            return false;
        if (c < 0x80) {
            out[o++] = char(c);
        } else if (c < 0x800) {
            // Two bytes: U+00E9 becomes C3 A9.
            out[o++] = char(0xC0 | c >> 6);
            out[o++] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes: U+20AC becomes E2 82 AC.
            out[o++] = char(0xE0 | c >> 12);
            out[o++] = char(0x80 | (c >> 6 & 0x3F));
            out[o++] = char(0x80 | (c & 0x3F));
        } else {
            // Four bytes, reached through a surrogate pair: U+1F600 becomes F0 9F 98 80.
            out[o++] = char(0xF0 | c >> 18);
            out[o++] = char(0x80 | (c >> 12 & 0x3F));
            out[o++] = char(0x80 | (c >> 6 & 0x3F));
            out[o++] = char(0x80 | (c & 0x3F));
        }
    }
    out[o] = '\0';
    return true;
}

// Owns the stream for one call: a null f gives -11 without running body, otherwise the stream is
// closed whatever body returned. R is named by the caller because the prefix reader needs 64 bits
// and the others return int.
template <typename R, typename F> R onFile(FILE* f, F body)
{
    if (!f)
        return R(ZAV_CANNOT_OPEN);
    const R result = body(f);
    std::fclose(f);
    return result;
}

} // namespace

// Strips the parentheses from a list, which let its commas pass as one macro argument. Because the
// list brings its own leading comma, "path (, int index)" becomes "path, int index", and an empty
// list leaves no stray comma.
#define ZAV_UNPAREN(...) __VA_ARGS__
// Defines the wide and the narrow form of a stream reader; params and args are parenthesised
// lists that begin with a comma (or are empty).
#define ZAV_PATH_FORMS(R, wide, narrow, stream, params, args)                                                          \
    R wide(const ZavWChar* path ZAV_UNPAREN params)                                                                    \
    {                                                                                                                  \
        return onFile<R>(zavWfopen(path), [&](FILE* f) { return stream(f ZAV_UNPAREN args); });                        \
    }                                                                                                                  \
    R narrow(const char* path ZAV_UNPAREN params)                                                                      \
    {                                                                                                                  \
        return onFile<R>(zavFopen(path), [&](FILE* f) { return stream(f ZAV_UNPAREN args); });                         \
    }

extern "C" {

// A null path gives a null stream, which onFile reports as -11.
FILE* zavFopen(const char* path)
{
    return path ? std::fopen(path, "rb") : nullptr;
}

FILE* zavWfopen(const ZavWChar* path)
{
    // 4096 units of three bytes take 12288, and the 8 spare bytes cover the terminator and the
    // margin toUtf8 asks for. A surrogate pair needs four bytes for two units, so it stays under
    // three per unit.
    char utf8[kMaxWidePath * 3 + 8];
    return path && toUtf8(path, utf8, sizeof utf8) ? std::fopen(utf8, "rb") : nullptr;
}

// In these forms the file is opened before the stream reader looks at its arguments. If the open
// fails, the reader does not run and the outputs stay as the caller left them.
ZAV_PATH_FORMS(int, getZAVBookNameW, getZAVBookName, getZAVBookName_F, (, unsigned char* out512), (, out512))
ZAV_PATH_FORMS(int, getZAVPublishingW, getZAVPublishing, getZAVPublishing_F, (, unsigned char* out512), (, out512))
ZAV_PATH_FORMS(int, getZAVGUIDW, getZAVGUID, getZAVGUID_F, (, unsigned char* out16), (, out16))
ZAV_PATH_FORMS(int64_t, getZAVPrefixNoW, getZAVPrefixNo, getZAVPrefixNo_F, (), ())
ZAV_PATH_FORMS(int, getZAVLanguageVersionW, getZAVLanguageVersion, getZAVLanguageVersion_F, (, uint16_t* out), (, out))
ZAV_PATH_FORMS(int, getZAVLanguageVersionNameW, getZAVLanguageVersionName, getZAVLanguageVersionName_F,
               (, unsigned char* out512), (, out512))
ZAV_PATH_FORMS(int, getZAVCoverW, getZAVCover, getZAVCover_F, (, ZavEntry* out), (, out))
ZAV_PATH_FORMS(int, getZAVPageImageW, getZAVPageImage, getZAVPageImage_F, (, int index, ZavEntry* out), (, index, out))
ZAV_PATH_FORMS(int, getZAVPageCountW, getZAVPageCount, getZAVPageCount_F, (), ())
ZAV_PATH_FORMS(int, getZAVPageEntriesW, getZAVPageEntries, getZAVPageEntries_F, (, ZavEntry* out1000), (, out1000))
ZAV_PATH_FORMS(int, getZAVHotlinks, getZAVHotlinksA, getZAVHotlinks_F, (, ZavHotlink** out), (, out))
ZAV_PATH_FORMS(int, getZAVServerCodeW, getZAVServerCode, getZAVServerCode_F,
               (, char* serviceCode6, int* suffixLength, int* rangeCount, ZavCodeRange64* ranges10),
               (, serviceCode6, suffixLength, rangeCount, ranges10))
ZAV_PATH_FORMS(int, getISLIFlagCodeW, getISLIFlagCode, zavIsliFlagCode, (, char* out24), (, out24))
ZAV_PATH_FORMS(int, getZAVEntry1080W, getZAVEntry1080, getZAVEntry1080_F, (, ZavEntry* out), (, out))
ZAV_PATH_FORMS(int, getZAVServiceEntryW, getZAVServiceEntry, getZAVServiceEntry_F, (, ZavEntry* out), (, out))
ZAV_PATH_FORMS(int, getZAVByte1091W, getZAVByte1091, getZAVByte1091_F, (), ())
ZAV_PATH_FORMS(int, getZAVValue2118W, getZAVValue2118, getZAVValue2118_F, (), ())
ZAV_PATH_FORMS(int, getZAVList2148W, getZAVList2148, getZAVList2148_F, (, unsigned char* out512), (, out512))
ZAV_PATH_FORMS(int, getZAVList2156W, getZAVList2156, getZAVList2156_F, (, unsigned char* out512), (, out512))
ZAV_PATH_FORMS(int, getZAVList2172W, getZAVList2172, getZAVList2172_F, (, unsigned char* out512), (, out512))

int getZAVHeaderInfoW(const ZavWChar* path, ZavHeaderInfo* out)
{
    // A null path is a bad argument here, -1, whereas the forms made by the macro report it as
    // -11.
    if (!path || !out)
        return ZAV_BAD_ARGUMENT;
    return onFile<int>(zavWfopen(path), [&](FILE* f) { return zavHeaderInfo(f, out); });
}

int getZAVHeaderInfo(const char* path, ZavHeaderInfo* out)
{
    if (!path || !out)
        return ZAV_BAD_ARGUMENT;
    // The lambda captures out by reference, which holds because onFile runs it before returning.
    return onFile<int>(zavFopen(path), [&](FILE* f) { return zavHeaderInfo(f, out); });
}

} // extern "C"
