#pragma once

#include "libpdflinks/TLimitedPipeline.h"
#include "libpdflinks/TObjectStreams.h"

#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>

namespace pdflinks {

// Small accessors over qpdf's objects. Each checks the type before it reaches into an object and
// gives an empty result (a null handle, 0, false) for anything else. None of them recurses. The
// objects they reach through references are read through objects, so that an object in an object
// stream is parsed alone.
class TPdfObjects
{
public:
    enum class EStreamResult { Decoded, NotStream, UnsupportedFilter, Damaged, TooLarge };

    static QPDFObjectHandle Catalog(QPDF& pdf, TObjectStreams& objects);
    static QPDFObjectHandle InfoDictionary(QPDF& pdf);
    // The object named by the last key of a "/"-separated key path, walked from dictionary; a null
    // handle when a key is missing or an object before the last is no dictionary.
    static QPDFObjectHandle Lookup(TObjectStreams& objects, QPDFObjectHandle dictionary, const std::string& keyPath);
    static bool IsString(QPDFObjectHandle object);
    // A number as int: an integer clamped to int's range, a real truncated and clamped; else 0.
    static int IntegerValue(QPDFObjectHandle object, bool* isNumber = nullptr);
    // The bytes of a string; false for anything else.
    static bool StringValue(QPDFObjectHandle object, std::string& value);
    // The decoded bytes of a stream, at most limit of them. Damaged: decoding failed, or qpdf had to
    // repair the stream (a warning past warningsBefore while it read or decoded it).
    static EStreamResult StreamData(QPDF& pdf, QPDFObjectHandle object, size_t limit,
                                    std::unique_ptr<TLimitedPipeline>& data, size_t warningsBefore);
    // True when a name tree holds key; walked without recursion, each node once, at most maxNodes.
    static bool NameTreeHasKey(TObjectStreams& objects, QPDFObjectHandle tree, const std::string& key, size_t maxNodes);

private:
    // StreamData for a stream with Flate alone: the raw bytes through qpdf, decoded in one pass.
    static EStreamResult FlateData(QPDF& pdf, QPDFObjectHandle object, size_t limit,
                                   std::unique_ptr<TLimitedPipeline>& data, size_t warningsBefore);
};

} // namespace pdflinks
