#pragma once

#include "libpdflinks/PdfLinks.h"
#include "libpdflinks/TByteCursor.h"

namespace pdflinks {

// Turns hot-area data into a ZavHotList. Records are laid end to end with no header; a record
// cut short by the end of the data is completed with zeros and still counts.
class THotAreaParser
{
public:
    enum class EResult { Parsed, ShortData, OutOfMemory };

    // Parses into list, which starts empty with room for capacity items (<= 0 means 10). On
    // OutOfMemory everything this call allocated is freed and list is empty.
    static EResult Parse(const unsigned char* data, size_t length, bool withLeaders, int capacity, ZavHotList& list);

private:
    static bool Grow(ZavHotList& list);
    static bool ReadRecord(TByteCursor& cursor, bool withLeaders, ZavHotArea& area);
    static bool ReadPath(TByteCursor& cursor, ZavHotPath& path);
};

} // namespace pdflinks
