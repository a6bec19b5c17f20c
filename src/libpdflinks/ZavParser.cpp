// The exported parser functions.
#include "libpdflinks/ErrorReport.h"
#include "libpdflinks/PdfLinks.h"
#include "libpdflinks/THotAreaParser.h"

#include <cstdint>
#include <cstdlib>
#include <new>

using pdflinks::kSourceParser;
using pdflinks::THotAreaParser;

// The list head that came into ParseHotlink, freed by CloseParser.
struct ZavParser {
    ZavHotList recorded;
};

// calloc hands back zeroed memory, so recorded starts as an empty list with a null items pointer
// until ParseHotlink fills it.
ZavParser* OpenParser(void)
{
    ZavParser* parser = static_cast<ZavParser*>(std::calloc(1, sizeof(ZavParser)));
    if (!parser)
        PDFLINKS_REPORT(kSourceParser, "Failed alloc memory\n");
    return parser;
}

// Returns 1 when the caller's list has been replaced by the parsed one and 0 otherwise. The number
// behind version only decides whether the parser runs in its mode for 3 and above.
int ParseHotlink(ZavParser* parser, const unsigned char* data, int len, ZavHotList* list, const int* version)
{
    if (!parser || !data || !version || len <= 0) {
        PDFLINKS_REPORT(kSourceParser, "Invalid input arguments\n");
        return 0;
    }
    if (!list)
        return 0;
    try {
        // Copies the incoming head, items pointer included, before *list is overwritten below.
        // Without this copy CloseParser could no longer reach that buffer.
        parser->recorded = *list;
        // The parse fills a list of its own, so a failure leaves the caller's empty.
        ZavHotList parsed{0, 0, nullptr};
        switch (THotAreaParser::Parse(data, static_cast<size_t>(len), *version >= 3, list->capacity, parsed)) {
        case THotAreaParser::EResult::OutOfMemory:
            *list = ZavHotList{0, 0, nullptr};
            PDFLINKS_REPORT(kSourceParser, "Failed alloc memory\n");
            return 0;
        case THotAreaParser::EResult::ShortData:
            // Short data is reported but does not fail the call: what parsed holds still goes to
            // the caller and the result is 1.
            PDFLINKS_REPORT(kSourceParser, "Hot-area data ends inside a record\n");
            break;
        case THotAreaParser::EResult::Parsed:
            break;
        }
        *list = parsed;
        return 1;
    } catch (...) {
        *list = ZavHotList{0, 0, nullptr};
        PDFLINKS_REPORT(kSourceParser, "Failed alloc memory\n");
        return 0;
    }
}

void CloseParser(ZavParser* parser)
{
    if (!parser)
        return;
    ZavFreeHotList(&parser->recorded);
    std::free(parser);
}

// Makes out a window onto list without copying items, so out must not be used after list's items
// are freed, nor freed by itself. With 10 items, offset 8 and count 2 give items 8 and 9, while
// count 3 reaches 11 and gives -2. An empty list gives -2 for offset 0 even when count is 0.
int GetOffsetZAVPathListParam(const ZavHotList* list, int offset, int count, ZavHotList* out)
{
    if (!list || !out || offset < 0 || count < 0)
        return -1;
    // In 64 bits, so offset + count cannot wrap past the list's count.
    if (offset >= list->count || static_cast<int64_t>(offset) + count > list->count)
        return -2;
    out->count = count;
    out->capacity = count;
    out->items = list->items + offset;
    return 0;
}
