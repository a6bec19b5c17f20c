#pragma once

#include "libpdflinks/TLimitedPipeline.h"

#include <cstddef>
#include <qpdf/QPDFObjectHandle.hh>

namespace pdflinks {

// Flate data decoded in one pass over all of its bytes with libdeflate, which takes about half the
// time of the streaming zlib inflate that qpdf's filters use; on a book's hot-area data the inflate
// is most of a read. Streams with any other filter, parameters or an external file stay with qpdf.
class TFlateDecoder
{
public:
    enum class EResult { Decoded, Damaged, TooLarge };

    // True for a stream whose one filter is /FlateDecode, without /DecodeParms and without /F.
    static bool Handles(QPDFObjectHandle stream);
    // The raw bytes of a Flate stream that decodes to at most decodedLimit bytes stay below this:
    // the worst case, stored blocks, adds 5 bytes to every 65,535.
    static size_t RawLimit(size_t decodedLimit) { return decodedLimit + decodedLimit / 8192 + 4096; }
    // Decodes zlib data into an empty sink, at most its limit. Bytes after the end of the zlib
    // data are left alone, as qpdf's filter does; no bytes at all decode to none, as there.
    static EResult Decode(const unsigned char* raw, size_t size, TLimitedPipeline& sink);
};

} // namespace pdflinks
