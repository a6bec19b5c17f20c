/*
 * Finds the page block of a container and turns the hot-link records behind its page entries into
 * a linked list. zavPageBlock gives the block's place and page count; getZAVHotlinks_F uses them
 * to skip the entries, loads the rest of the block and hands it to parseZAVHotlinks. There a
 * Cursor moves through the bytes while parseRecord and parsePoints attach paths and points to the
 * current record. The nodes come from calloc, so the list must be released with freeZAVHotlinks,
 * which the parser also uses for a record it gives up.
 */
#include "content/ZavHeader.h"

#include "content/ByteOrder.h"
#include "content/ZavHeaderPrivate.h"

#include <cstdlib>

namespace {

const int kMaxPages = 1000;

// Reads bounded fields from the record bytes; any read past the end fails the parse.
struct Cursor {
    const unsigned char* bytes;
    size_t length;
    // Stays at or below length, as take checks before moving it; the subtraction there relies on
    // this.
    size_t position;

    bool take(size_t n, const unsigned char** at)
    {
        // Comparing n with the bytes left avoids a sum that could overflow. A refused take leaves
        // the cursor where it was.
        if (n > length - position)
            return false;
        *at = bytes + position;
        position += n;
        return true;
    }
};

double coordinate(const unsigned char* p)
{
    // The stored 16 bits are signed: 0xFFFF gives -1.
    return double(int16_t(ReadLe16(p)));
}

bool parsePoints(Cursor* c, ZavHotlinkPath* path)
{
    const unsigned char* p = nullptr;
    if (!c->take(2, &p))
        return false;
    ZavHotlinkPoint** tail = &path->points;
    for (unsigned n = ReadLe16(p); n > 0; --n) {
        // A point takes 13 bytes: one that is skipped, then six two-byte coordinates at 1, 3, 5,
        // 7, 9 and 11.
        if (!c->take(13, &p))
            return false;
        ZavHotlinkPoint* point = static_cast<ZavHotlinkPoint*>(std::calloc(1, sizeof *point));
        if (!point)
            return false;
        *point = ZavHotlinkPoint{coordinate(p + 1),
                                 coordinate(p + 3),
                                 coordinate(p + 5),
                                 coordinate(p + 7),
                                 coordinate(p + 9),
                                 coordinate(p + 11),
                                 nullptr};
        *tail = point;
        tail = &point->next;
    }
    return true;
}

bool parseRecord(Cursor* c, ZavHotlink* link)
{
    const unsigned char* p = nullptr;
    // The fixed part of a record: id (4 bytes), page number (2) and path count (1).
    if (!c->take(7, &p))
        return false;
    link->id = ReadLe32(p);
    link->pageNo = ReadLe16(p + 4);
    ZavHotlinkPath** tail = &link->paths;
    for (unsigned n = p[6]; n > 0; --n) {
        // The path is attached to the record before its points are read, so after a failure
        // freeZAVHotlinks can still reach it.
        ZavHotlinkPath* path = static_cast<ZavHotlinkPath*>(std::calloc(1, sizeof *path));
        if (!path)
            return false;
        *tail = path;
        tail = &path->next;
        if (!parsePoints(c, path))
            return false;
    }
    return true;
}

} // namespace

int zavPageBlock(FILE* f, uint64_t* block, int* count)
{
    *block = 0;
    *count = 0;
    if (!f)
        return ZAV_CANNOT_OPEN;
    unsigned char raw[4];
    if (!checkZAVMagic(f) || !zavHasExt(f, 1052) || !zavReadAt(f, 2120, sizeof raw, raw))
        return ZAV_BAD_FILE;
    *block = uint64_t(ReadBe32(raw)) * 16;
    if (*block == 0)
        return ZAV_OK;
    // If this fails, *block is already set, so callers must go by the result and not by the block.
    if (!zavReadAt(f, *block + 4, 2, raw) || ReadLe16(raw) >= kMaxPages)
        return ZAV_BAD_FILE;
    *count = ReadLe16(raw);
    return ZAV_OK;
}

extern "C" {

int getZAVHotlinks_F(FILE* f, ZavHotlink** out)
{
    if (!out)
        return ZAV_BAD_ARGUMENT;
    *out = nullptr;
    uint64_t block = 0;
    int pages = 0;
    const int result = zavPageBlock(f, &block, &pages);
    if (result != ZAV_OK || block == 0)
        return result;
    unsigned char raw[4];
    const int64_t fileSize = zavFileSize(f);
    if (!zavReadAt(f, block, sizeof raw, raw) || fileSize < 0)
        return ZAV_BAD_FILE;
    // The length comes from the file: a block that runs past its end is refused before
    // anything is allocated from it.
    const uint64_t blockLength = ReadLe32(raw);
    // Length (4), page count (2), 8 bytes per page and record count (2): with 2 pages the head is
    // 24 bytes, the record count sits at 22 and the records start at 24.
    const uint64_t head = 8 + 8 * uint64_t(pages);
    // Testing block against the file size first keeps the subtraction from wrapping. Requiring
    // more than the head means length below is at least 1.
    if (block > uint64_t(fileSize) || blockLength > uint64_t(fileSize) - block || blockLength <= head)
        return ZAV_BAD_FILE;
    const size_t length = size_t(blockLength - head);
    if (!zavReadAt(f, block + head - 2, 2, raw))
        return ZAV_BAD_FILE;
    const unsigned count = ReadLe16(raw);
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(length));
    if (!bytes)
        return ZAV_BAD_FILE;
    int records = ZAV_BAD_FILE;
    if (zavReadAt(f, block + head, length, bytes))
        records = count == 0 ? 0 : parseZAVHotlinks(bytes, length, count, out);
    std::free(bytes);
    return records;
}

int parseZAVHotlinks(const unsigned char* bytes, size_t length, unsigned count, ZavHotlink** out)
{
    if (!out)
        return ZAV_BAD_ARGUMENT;
    *out = nullptr;
    if (!bytes || count == 0)
        return ZAV_BAD_FILE;
    Cursor c{bytes, length, 0};
    ZavHotlink* first = nullptr;
    ZavHotlink** tail = &first;
    unsigned read = 0;
    // Stops at the stored count or when the bytes run out, whichever comes first: a count of 5
    // over bytes that hold 3 records returns 3.
    do {
        ZavHotlink* link = static_cast<ZavHotlink*>(std::calloc(1, sizeof *link));
        // Failing to get a new record drops the whole list, unlike a record that cannot be parsed.
        if (!link) {
            freeZAVHotlinks(first);
            return ZAV_BAD_FILE;
        }
        *tail = link;
        if (!parseRecord(&c, link)) {
            // A record that runs past the bytes ends the list; the records before it stay.
            freeZAVHotlinks(link);
            *tail = nullptr;
            break;
        }
        tail = &link->next;
        ++read;
    } while (read < count && c.position < c.length);
    if (read == 0)
        return ZAV_BAD_FILE;
    *out = first;
    return int(read);
}

void freeZAVHotlinks(ZavHotlink* list)
{
    while (list) {
        // The links are read before their node is freed, at all three levels.
        ZavHotlink* nextLink = list->next;
        for (ZavHotlinkPath* path = list->paths; path;) {
            ZavHotlinkPath* nextPath = path->next;
            for (ZavHotlinkPoint* point = path->points; point;) {
                ZavHotlinkPoint* nextPoint = point->next;
                std::free(point);
                point = nextPoint;
            }
            std::free(path);
            path = nextPath;
        }
        std::free(list);
        list = nextLink;
    }
}

} // extern "C"
