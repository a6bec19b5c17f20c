#pragma once

#include "libpdflinks/TLimitedPipeline.h"

#include <cstdint>
#include <map>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>
#include <vector>

namespace pdflinks {

// Objects kept in object streams, read one at a time. qpdf parses every object of a stream to
// resolve one of them, so a catalog that shares its stream with hundreds of page objects costs
// more than the rest of the open. Here only the objects asked for are parsed; each stream is
// decoded once, and all of a book's streams together within kMaxDecodedBytes. Objects outside
// object streams stay with qpdf, which reads them one at a time anyway.
class TObjectStreams
{
public:
    // Real object streams hold kilobytes; past this a book's compressed objects read as null.
    static constexpr size_t kMaxDecodedBytes = 16 * 1024 * 1024;
    // A book's few top-level objects lie in a few streams; more are not read.
    static constexpr size_t kMaxStreams = 256;
    // An object whose whole value is a reference to another is followed this far.
    static constexpr int kMaxReferenceHops = 16;

    explicit TObjectStreams(QPDF& pdf) : m_pdf(pdf) {}

    // The object an indirect handle names when it lies in an object stream (a null object when it
    // cannot be read there); any other handle as it is, for qpdf to read when it is used.
    QPDFObjectHandle Resolve(QPDFObjectHandle handle);

private:
    struct TEntry {
        int number;
        uint32_t position; // from the start of the decoded stream
    };
    struct TStream {
        std::unique_ptr<TLimitedPipeline> data;
        std::unique_ptr<Buffer> view;
        // Sorted by object number; of equal numbers the later in the header comes later.
        std::vector<TEntry> entries;
    };

    const QPDFXRefEntry* XrefEntry(QPDFObjGen object);
    const TStream* Stream(int number);
    bool Decode(QPDFObjectHandle stream, TStream& target);
    // The header's pairs that point inside the stream, in header order.
    static bool ReadHeader(const TLimitedPipeline& stream, long long pairs, long long first,
                           std::vector<TEntry>& entries);
    QPDFObjectHandle ReadObject(QPDFObjGen object, int streamNumber);

    QPDF& m_pdf;
    bool m_haveXref = false;
    std::map<QPDFObjGen, QPDFXRefEntry> m_xref;
    // Null for a stream that cannot be used.
    std::map<int, std::unique_ptr<TStream>> m_streams;
    std::map<QPDFObjGen, QPDFObjectHandle> m_objects;
    size_t m_decodedBytes = 0;
};

} // namespace pdflinks
