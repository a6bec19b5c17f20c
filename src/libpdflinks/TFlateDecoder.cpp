/*
 * Decodes simple Flate streams in one call, straight into the memory of a TLimitedPipeline.
 * Handles decides from the stream dictionary whether this route applies, and must be asked before
 * Decode, which sees only raw bytes. Decode reports damage and excess size as results, but throws
 * when memory runs out.
 */
#include "libpdflinks/TFlateDecoder.h"

#include <libdeflate.h>
#include <memory>
#include <new>

namespace pdflinks {

namespace {

bool IsNullOrMissing(QPDFObjectHandle object)
{
    return !object.isInitialized() || object.isNull();
}

struct TDecompressorDeleter {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

} // namespace

bool TFlateDecoder::Handles(QPDFObjectHandle stream)
{
    if (!stream.isInitialized() || !stream.isStream())
        return false;
    QPDFObjectHandle dictionary = stream.getDict();
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    QPDFObjectHandle parameters = dictionary.getKey("/DecodeParms");
    // A one-element filter array means the same as the bare name, so it is unwrapped together with
    // its parameters. Longer arrays stay arrays and fail the isName test below.
    if (filter.isArray() && filter.getArrayNItems() == 1) {
        filter = filter.getArrayItem(0);
        if (parameters.isArray() && parameters.getArrayNItems() == 1)
            parameters = parameters.getArrayItem(0);
    }
    return filter.isName() && filter.getName() == "/FlateDecode" && IsNullOrMissing(parameters)
           && IsNullOrMissing(dictionary.getKey("/F"));
}

TFlateDecoder::EResult TFlateDecoder::Decode(const unsigned char* raw, size_t size, TLimitedPipeline& sink)
{
    if (size == 0)
        return EResult::Decoded;
    std::unique_ptr<libdeflate_decompressor, TDecompressorDeleter> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor)
        throw std::bad_alloc();
    // The whole limit as room: only the pages the decoder writes are ever touched.
    unsigned char* room = sink.Room();
    size_t used = 0;
    size_t decoded = 0;
    // Passing used lets libdeflate accept bytes after the zlib data, and passing decoded lets the
    // output be smaller than the room. With null pointers, either case would be handled as an
    // error.
    const libdeflate_result result = libdeflate_zlib_decompress_ex(decompressor.get(), raw, size, room, sink.Limit(),
                                                                   &used, &decoded);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
        // Releases the full-limit buffer and leaves the sink empty, so partial output is not
        // mistaken for data.
        sink.Commit(0);
        return EResult::TooLarge;
    }
    if (result != LIBDEFLATE_SUCCESS) {
        sink.Commit(0);
        return EResult::Damaged;
    }
    sink.Commit(decoded);
    return EResult::Decoded;
}

} // namespace pdflinks
