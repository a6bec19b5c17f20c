// The exported reader functions.
#include "libpdflinks/ErrorReport.h"
#include "libpdflinks/PdfLinks.h"
#include "libpdflinks/TPdfReader.h"

#include <memory>
#include <new>
#include <string>

using pdflinks::kSourceReader;
using pdflinks::TPdfReader;

struct ZavDataReader {
    int type = 0;
    std::string path;
    std::unique_ptr<TPdfReader> state;
};

// A null param->access is accepted and passed on to TPdfReader::Open, but an access without its
// getBlock callback is refused. Each failure returns null and leaves nothing for the caller to
// close.
ZavDataReader* OpenZAVDataReader(const char* path, const ZavReaderParam* param)
{
    if (!param || !path || !*path || (param->access && !param->access->getBlock)) {
        PDFLINKS_REPORT(kSourceReader, "Invalid input arguments\n");
        return nullptr;
    }
    try {
        std::unique_ptr<ZavDataReader> reader(new (std::nothrow) ZavDataReader);
        if (!reader) {
            PDFLINKS_REPORT(kSourceReader, "Failed alloc memory\n");
            return nullptr;
        }
        reader->type = param->type;
        reader->path = path;
        // Tested before the open, so an unsupported type never gets as far as the PDF.
        if (reader->type != 0) {
            PDFLINKS_REPORT(kSourceReader, "Unsurpportted reader type\n");
            return nullptr;
        }
        reader->state = TPdfReader::Open(reader->path.c_str(), param->access);
        // Ownership passes to the caller only when the PDF opened; otherwise the unique_ptr
        // deletes the reader on return.
        return reader->state ? reader.release() : nullptr;
    } catch (const std::bad_alloc&) {
        PDFLINKS_REPORT(kSourceReader, "Failed alloc memory\n");
    } catch (...) {
    }
    return nullptr;
}

void CloseZAVDataReader(ZavDataReader* reader)
{
    delete reader;
}

// The pointer leads into the reader's own string, so it dies with CloseZAVDataReader.
const char* GetZAVDataFileName(ZavDataReader* reader)
{
    return reader ? reader->path.c_str() : nullptr;
}

// Type 1 reads data into buffer; type 2 returns the version and ignores buffer and bufferLength.
// Any other type, a null reader and an exception all give 0.
int ReadZAVData(ZavDataReader* reader, unsigned char* buffer, int bufferLength, int type)
{
    if (!reader || !reader->state)
        return 0;
    try {
        if (type == 1)
            return reader->state->ReadData(buffer, bufferLength);
        if (type == 2)
            return reader->state->ReadVersion();
    } catch (const std::bad_alloc&) {
        PDFLINKS_REPORT(kSourceReader, "Failed alloc memory\n");
    } catch (...) {
    }
    return 0;
}
