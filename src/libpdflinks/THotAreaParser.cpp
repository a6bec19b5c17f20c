/*
 * Builds the list of hot areas by reading records until the cursor reaches the end. Parse owns the
 * loop and the cleanup, ReadRecord fills one area, and ReadPath fills one path with its points.
 * Memory comes from calloc or is zeroed after growth; both the completion of short records and the
 * release of half-built ones rely on those zeros.
 */
#include "libpdflinks/THotAreaParser.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace pdflinks {

namespace {
const int kDefaultCapacity = 10;
}

THotAreaParser::EResult THotAreaParser::Parse(const unsigned char* data, size_t length, bool withLeaders, int capacity,
                                              ZavHotList& list)
{
    list.count = 0;
    list.capacity = capacity > 0 ? capacity : kDefaultCapacity;
    list.items = static_cast<ZavHotArea*>(std::calloc(static_cast<size_t>(list.capacity), sizeof(ZavHotArea)));
    if (!list.items) {
        list = ZavHotList{0, 0, nullptr};
        return EResult::OutOfMemory;
    }
    TByteCursor cursor(data, length);
    // Each pass consumes at least one byte, since a record starts only when one remains, so the
    // loop ends even on damaged data.
    while (!cursor.AtEnd()) {
        if (list.count == list.capacity && !Grow(list)) {
            ZavFreeHotList(&list);
            return EResult::OutOfMemory;
        }
        const bool complete = ReadRecord(cursor, withLeaders, list.items[list.count]);
        // A half-built record counts so that the release below frees what it holds.
        ++list.count;
        if (!complete) {
            ZavFreeHotList(&list);
            return EResult::OutOfMemory;
        }
    }
    return cursor.Failed() ? EResult::ShortData : EResult::Parsed;
}

bool THotAreaParser::Grow(ZavHotList& list)
{
    // Doubles the room, 10 to 20 to 40, and stops at INT_MAX instead of overflowing. At that size
    // the capacity cannot change and growth is refused.
    const int capacity = list.capacity > INT_MAX / 2 ? INT_MAX : list.capacity * 2;
    if (capacity == list.capacity)
        return false;
    void* grown = std::realloc(list.items, static_cast<size_t>(capacity) * sizeof(ZavHotArea));
    if (!grown)
        return false;
    list.items = static_cast<ZavHotArea*>(grown);
    // realloc leaves the added items undefined. They must be zero because ReadRecord does not
    // write paths for an area without any, and ZavFreeHotList would then free a stray pointer.
    std::memset(list.items + list.capacity, 0, static_cast<size_t>(capacity - list.capacity) * sizeof(ZavHotArea));
    list.capacity = capacity;
    return true;
}

// A record takes 8 bytes before its paths, or 16 with leader numbers. Returns false only when
// memory runs out; short data is left to the cursor's error flag.
bool THotAreaParser::ReadRecord(TByteCursor& cursor, bool withLeaders, ZavHotArea& area)
{
    area.suffix = cursor.ReadUInt32LE();
    area.pageNo = cursor.ReadUInt16LE();
    area.fillRule = cursor.ReadByte();
    if (withLeaders) {
        area.leaderFirst = cursor.ReadUInt32LE();
        area.leaderLast = cursor.ReadUInt32LE();
    }
    const int pathCount = cursor.ReadByte();
    if (pathCount == 0)
        return true;
    area.paths = static_cast<ZavHotPath*>(std::calloc(static_cast<size_t>(pathCount), sizeof(ZavHotPath)));
    if (!area.paths)
        return false;
    // Set only once the array exists, so the count never promises paths that are not there. If a
    // later ReadPath fails, the untouched entries still hold null points, which free accepts.
    area.pathCount = pathCount;
    for (int p = 0; p < pathCount; ++p) {
        if (!ReadPath(cursor, area.paths[p]))
            return false;
    }
    return true;
}

bool THotAreaParser::ReadPath(TByteCursor& cursor, ZavHotPath& path)
{
    // Paths that start past the end read a count of 0, so only the path the data ends in can
    // claim points it lacks, and at most 65,535 of them.
    const int pointCount = cursor.ReadUInt16LE();
    if (pointCount == 0)
        return true;
    path.points = static_cast<ZavHotPoint*>(std::calloc(static_cast<size_t>(pointCount), sizeof(ZavHotPoint)));
    if (!path.points)
        return false;
    path.pointCount = pointCount;
    // Points are copied as raw 13-byte records. If 20 bytes remain for 2 points, the first is
    // complete, the second gets 7 bytes, and its other 6 stay zero.
    for (int k = 0; k < pointCount && !cursor.AtEnd(); ++k)
        cursor.ReadBlock(&path.points[k], sizeof(ZavHotPoint));
    return true;
}

} // namespace pdflinks
