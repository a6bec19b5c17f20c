// The exported writer functions and the text conversion.
#include "libpdflinks/ErrorReport.h"
#include "libpdflinks/PdfLinks.h"
#include "libpdflinks/TXmlWriter.h"

#include <cstring>
#include <iconv.h>
#include <new>
#include <string>

using pdflinks::kSourceXmlWriter;
using pdflinks::TXmlWriter;

namespace {

// The operations of one writer type; type 0, the XML writer, is the only one.
struct TWriterOps {
    TXmlWriter* (*open)(const std::string& path);
    void (*close)(TXmlWriter* state);
    int (*write)(TXmlWriter* state, const void* data, int type);
};

void CloseXmlWriter(TXmlWriter* state)
{
    delete state;
}

// Takes whatever is not type 1 as a list. WriteZAVData lets only 1 and 2 through, and the caller
// must pass data of the matching struct, since the cast checks nothing.
int WriteXml(TXmlWriter* state, const void* data, int type)
{
    if (type == 1)
        return state->WriteArea(*static_cast<const ZavHotArea*>(data));
    return state->WriteList(*static_cast<const ZavHotList*>(data));
}

// The initializers follow the field order of TWriterOps: open, close, write.
const TWriterOps kXmlWriterOps = {TXmlWriter::Create, CloseXmlWriter, WriteXml};

} // namespace

struct ZavDataWriter {
    const TWriterOps* ops = nullptr;
    std::string path;
    TXmlWriter* state = nullptr;
};

ZavDataWriter* OpenZAVDataWriter(const char* path, int type)
{
    if (type != 0 || !path || !*path)
        return nullptr;
    try {
        ZavDataWriter* writer = new (std::nothrow) ZavDataWriter;
        if (!writer) {
            PDFLINKS_REPORT(kSourceXmlWriter, "Failed alloc memory\n");
            return nullptr;
        }
        writer->ops = &kXmlWriterOps;
        writer->path = path;
        // The open function gives null when the document cannot be created; the half-built writer
        // is then deleted, so callers never hold one without a state.
        writer->state = writer->ops->open(writer->path);
        if (!writer->state) {
            delete writer;
            return nullptr;
        }
        return writer;
    } catch (...) {
        PDFLINKS_REPORT(kSourceXmlWriter, "Failed alloc memory\n");
        return nullptr;
    }
}

// Returns 0 for refused arguments and -1 when an exception was stopped here; otherwise the result
// of the write passes through unchanged.
int WriteZAVData(ZavDataWriter* writer, const void* data, int reserved, int type)
{
    (void)reserved;
    if (!writer || !writer->state || !data || (type != 1 && type != 2))
        return 0;
    try {
        return writer->ops->write(writer->state, data, type);
    } catch (...) {
        return -1;
    }
}

void CloseZAVDataWriter(ZavDataWriter* writer)
{
    if (!writer)
        return;
    // The state is a plain pointer that deleting the writer would not free, so it is closed first,
    // while ops can still be reached.
    writer->ops->close(writer->state);
    delete writer;
}

// Converts inLength bytes of in and returns 1 only when the whole input was converted without
// loss. On 0 after a failed conversion, out may already hold the part that came before the error,
// for example when outLength was too small.
int convert(const char* to, const char* from, const char* in, int inLength, char* out, int outLength)
{
    if (!to || !from || !out || outLength < 0 || (in && inLength < 0))
        return 0;
    iconv_t descriptor = iconv_open(to, from);
    if (descriptor == reinterpret_cast<iconv_t>(-1))
        return 0;
    // The zeros end the text, as iconv writes no terminator of its own. With outLength 8 and 5
    // bytes of output, 3 zero bytes follow; output that fills all 8 has none.
    std::memset(out, 0, static_cast<size_t>(outLength));
    char* outCursor = out;
    size_t outLeft = static_cast<size_t>(outLength);
    size_t result;
    if (!in) {
        // Without input, iconv puts the descriptor in its initial state and writes the reset
        // sequence, if the target encoding has one.
        result = iconv(descriptor, nullptr, nullptr, &outCursor, &outLeft);
    } else {
        // iconv wants a non-const pointer because it advances the cursor; the input bytes
        // themselves are not changed.
        char* inCursor = const_cast<char*>(in);
        size_t inLeft = static_cast<size_t>(inLength);
        result = iconv(descriptor, &inCursor, &inLeft, &outCursor, &outLeft);
    }
    iconv_close(descriptor);
    // The result counts irreversible conversions; (size_t)-1 is an error.
    return result == 0 ? 1 : 0;
}
