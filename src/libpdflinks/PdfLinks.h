#pragma once

/*
 * libpdflinks: the hot-area data of PDF books.
 *
 * A PDF book with clickable hot areas keeps them as one binary block in its document catalog
 * (trailer /Root -> /ISLI-ZAVPages -> /ZAVHotAreaData, a stream, and /Version, a number). This
 * library reads that block out of any PDF, parses it into a ZavHotList and writes lists as
 * "HotAreaList" XML.
 *
 * Threads: the library keeps no global state. Readers, parsers and writers are independent;
 * each handle is used by one thread at a time, and different handles may be used on different
 * threads at once.
 *
 * Errors: no function throws. Failures are told by the result; the reason is written to the
 * standard error stream as one line in one write, "<source>(<line>):<message>", where <source>
 * is one of "src\zav_reader", "src\zav_pdf_reader", "src\zav_parser", "src\zav_xml_writer".
 * The messages are:
 *   "Invalid input arguments\n"               a required argument is null or out of range
 *   "Failed alloc memory\n"                   memory ran out
 *   "Unsurpportted reader type\n"             a reader type other than 0
 *   "Invalid argument\n"                      no path reached the PDF reader
 *   "Faield open file <path>\n"               the path is missing, unreadable or not a regular file
 *   "Document is not available\n"             empty, or no "%PDF-" in the first 1024 bytes
 *   "Failed to load PDF: <reason>\n"          the PDF engine refused the file
 *   "Failed to read block at <offset>\n"      the caller's getBlock failed at that offset
 *   "Failed to get PDF root element\n"        the trailer has no catalog dictionary
 *   "Failed to get PDF ISLI-ZAVPages/ZAVHotAreaData\n"
 *   "PDF ISLI-ZAVPages/ZAVHotAreaData is not a stream\n"
 *   "PDF ISLI-ZAVPages/ZAVHotAreaData is damaged\n"     the stream had to be repaired or decoding
 *                                                       failed
 *   "PDF ISLI-ZAVPages/ZAVHotAreaData has an unsupported filter\n"
 *   "PDF ISLI-ZAVPages/ZAVHotAreaData exceeds <limit> bytes\n"
 *   "PDF ISLI-ZAVPages/Version is not a number\n"
 *   "Buffer size is too small\n"
 *   "Hot-area data ends inside a record\n"    short data; the record is completed with zeros
 * and, without the source prefix, one line per unsupported feature found when a PDF is opened:
 *   "Unsupported feature: <name>.\n"          XFA, Portfolios_Packages, Attachment,
 *                                             Rights_Management, Shared_Review
 *
 * Byte order: the hot-area data and ZavHotPoint are little-endian; so is every host this builds on.
 */

#include "libpdflinks/PdfLinksExport.h"

#include <stdint.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records shared with the main program ---------------------------------------------------- */

/* One outline point, the 13 bytes exactly as they stand in the hot-area data. Coordinates are page
 * units from the page's top-left corner, y growing downward. pointType is carried unchanged. */
#pragma pack(push, 1)
typedef struct ZavHotPoint {
    uint8_t pointType;
    int16_t leftDirPointX;
    int16_t leftDirPointY;
    int16_t rightDirPointX;
    int16_t rightDirPointY;
    int16_t anchorPointX;
    int16_t anchorPointY;
} ZavHotPoint;
#pragma pack(pop)

/* One Bezier path of an area: pointCount points. */
typedef struct ZavHotPath {
    int32_t pointCount;
    ZavHotPoint* points;
} ZavHotPath;

/* One hot area. fillRule is the number from the data (0 or 1), unchanged; the leader numbers are 0
 * for data version 2 or less. */
typedef struct ZavHotArea {
    uint32_t suffix;
    uint16_t pageNo;
    uint8_t fillRule;
    uint32_t leaderFirst;
    uint32_t leaderLast;
    int32_t pathCount;
    ZavHotPath* paths;
} ZavHotArea;

/* A list of areas: count filled items in an array with room for capacity items. Every array is
 * allocated with malloc/calloc and freed with free (see ZavFreeHotList). */
typedef struct ZavHotList {
    int32_t count;
    int32_t capacity;
    ZavHotArea* items;
} ZavHotList;

/* The caller's own block reader. getBlock places exactly size bytes from position into buffer and
 * returns non-zero, or returns 0 on failure. The library asks only for bytes inside fileLength, at
 * most 64 KiB at a time, and only during the caller's calls into the reader, on the caller's
 * thread. param is handed back unchanged. */
typedef struct ZavFileAccess {
    unsigned long fileLength;
    int (*getBlock)(void* param, unsigned long position, unsigned char* buffer, unsigned long size);
    void* param;
} ZavFileAccess;

/* How to open a reader: type 0 (the PDF reader) is the only type; access null reads the path. */
typedef struct ZavReaderParam {
    int32_t type;
    ZavFileAccess* access;
} ZavReaderParam;

typedef struct ZavDataReader ZavDataReader;
typedef struct ZavParser ZavParser;
typedef struct ZavDataWriter ZavDataWriter;

/* ---- Reader ----------------------------------------------------------------------------------- */

/* Opens the PDF at path (UTF-8), or through param->access when that is given (path then only names
 * the book). Returns the reader, or null on failure. param and the ZavFileAccess it points to need
 * only be valid during the call; access->param must stay valid until the reader is closed. Only
 * regular files are opened by path. Unsupported features of the book are reported, not refused.
 * Free the reader with CloseZAVDataReader. */
PDFLINKS_EXPORT ZavDataReader* OpenZAVDataReader(const char* path, const ZavReaderParam* param);

/* Closes the reader and frees it; getBlock is not called again. Null does nothing. */
PDFLINKS_EXPORT void CloseZAVDataReader(ZavDataReader* reader);

/* The path given at open, owned by the reader and valid until close; null for a null reader. */
PDFLINKS_EXPORT const char* GetZAVDataFileName(ZavDataReader* reader);

/* type 1, the hot-area data block (decoded once per reader, at most 16 MiB):
 *   buffer given and bufferLength >= the block's size: copies the block, returns 1;
 *   otherwise bufferLength > 0: "Buffer size is too small\n", returns the size, copies nothing;
 *   otherwise returns the size (0 when the data is no stream).
 *   0 when the data is missing, damaged, undecodable or over the limit (with its line).
 * type 2, the data version: the Version number (a real truncated, clamped to int), 0 when it is
 *   missing or no number; buffer and bufferLength are not used.
 * Any other type, or a null reader: 0. */
PDFLINKS_EXPORT int ReadZAVData(ZavDataReader* reader, unsigned char* buffer, int bufferLength, int type);

/* ---- Parser ----------------------------------------------------------------------------------- */

/* A new parser, meant for one ParseHotlink call; null when memory ran out. Free with CloseParser. */
PDFLINKS_EXPORT ZavParser* OpenParser(void);

/* Parses len bytes of hot-area data of data version *version (3 or more: records carry leader
 * numbers) into list, which should come in empty. The incoming items pointer is replaced, not freed
 * (CloseParser frees it); the count starts at 0; a capacity of 0 or less becomes 10. Records cut
 * short by the end of data are completed with zeros and still count. Returns 1 when parsed; 0 for a
 * null parser, data, list or version or len <= 0, and when memory runs out (the list is then
 * empty). The parsed items belong to the caller and outlive CloseParser: free them with
 * ZavFreeHotList. data is only read. */
PDFLINKS_EXPORT int ParseHotlink(ZavParser* parser, const unsigned char* data, int len, ZavHotList* list,
                                 const int* version);

/* Frees the list that came into this parser's ParseHotlink (its count items, their paths and points,
 * and the items array), then the parser. The parsed list is left alone. Null does nothing. */
PDFLINKS_EXPORT void CloseParser(ZavParser* parser);

/* Fills out with a window on count items of list from item offset: out->items points into list's
 * own array (nothing is copied; the window lives as long as the list). Returns 0 on success, -1 for
 * a null list or out or a negative offset or count, -2 when offset is not below list->count or
 * offset + count exceeds it. */
PDFLINKS_EXPORT int GetOffsetZAVPathListParam(const ZavHotList* list, int offset, int count, ZavHotList* out);

/* ---- Writer ----------------------------------------------------------------------------------- */

/* A writer of "HotAreaList" XML to path (UTF-8); type 0 is the only type. Null for another type, a
 * null or empty path, or no memory. The file is not touched until the first write. Free with
 * CloseZAVDataWriter. */
PDFLINKS_EXPORT ZavDataWriter* OpenZAVDataWriter(const char* path, int type);

/* type 1 writes one ZavHotArea, type 2 a ZavHotList; reserved is not used. Each write adds two
 * comments before the root, replaces the root and saves the whole document: it is written to a
 * temporary file beside path and renamed over it, keeping an existing file's mode, so a failed save
 * leaves the old file as it was. Returns the bytes saved, -1 when saving failed, 0 when nothing was
 * written (null writer or data, another type). Does not change libxml2's process-wide settings. */
PDFLINKS_EXPORT int WriteZAVData(ZavDataWriter* writer, const void* data, int reserved, int type);

/* Frees the writer and its document. Null does nothing. */
PDFLINKS_EXPORT void CloseZAVDataWriter(ZavDataWriter* writer);

/* Converts inLength bytes of in from encoding from to encoding to (iconv names) into out, which is
 * first filled with outLength zero bytes. A null in only flushes the shift state. Returns 1 when
 * everything converted without error or irreversible conversion, else 0 (what was converted stays
 * in out). 0 without touching out for an unknown encoding, a null out or a negative length. */
PDFLINKS_EXPORT int convert(const char* to, const char* from, const char* in, int inLength, char* out, int outLength);

/* ---- Helpers ---------------------------------------------------------------------------------- */

/* Frees everything a parse put into list (the system allocator's free) and empties it. */
static inline void ZavFreeHotList(ZavHotList* list)
{
    if (!list)
        return;
    if (list->items) {
        for (int32_t i = 0; i < list->count && i < list->capacity; ++i) {
            ZavHotArea* area = &list->items[i];
            if (area->paths) {
                for (int32_t p = 0; p < area->pathCount; ++p)
                    free(area->paths[p].points);
                free(area->paths);
            }
        }
        free(list->items);
    }
    list->count = 0;
    list->capacity = 0;
    list->items = 0;
}

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(ZavHotPoint) == 13, "ZavHotPoint is the 13 bytes of the data");
static_assert(sizeof(ZavHotPath) == 16 && sizeof(ZavHotArea) == 32 && sizeof(ZavHotList) == 16,
              "hot-area records keep their LP64 layout");
static_assert(sizeof(ZavFileAccess) == 24 && sizeof(ZavReaderParam) == 16, "reader records keep their LP64 layout");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "ZavHotPoint holds little-endian data as it stands");
#else
_Static_assert(sizeof(ZavHotPoint) == 13, "ZavHotPoint is the 13 bytes of the data");
_Static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "ZavHotPoint holds little-endian data as it stands");
#endif
