/*
 * Reads values out of qpdf objects for the reader: it finds dictionaries by key path, converts
 * numbers and strings, decodes streams under a size limit and searches name trees. Steps through
 * references go via TObjectStreams::Resolve, while InfoDictionary leaves the reading to qpdf.
 * Nothing is kept between calls; the caches belong to the TObjectStreams passed in. StreamData
 * sends a stream TFlateDecoder handles to FlateData and the rest through qpdf's own filters, and
 * both hand over the bytes only when the result is Decoded.
 */
#include "libpdflinks/TPdfObjects.h"

#include "libpdflinks/TFlateDecoder.h"

#include <climits>
#include <cmath>
#include <set>
#include <vector>

namespace pdflinks {

QPDFObjectHandle TPdfObjects::Catalog(QPDF& pdf, TObjectStreams& objects)
{
    QPDFObjectHandle root = objects.Resolve(pdf.getTrailer().getKey("/Root"));
    // An unreadable root comes back from Resolve as a null object, which is no dictionary, so
    // callers need only test isInitialized.
    return root.isDictionary() ? root : QPDFObjectHandle();
}

QPDFObjectHandle TPdfObjects::InfoDictionary(QPDF& pdf)
{
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    return info.isDictionary() ? info : QPDFObjectHandle();
}

// For "Names/EmbeddedFiles" the first round looks up "/Names" and moves start to 6, the second
// looks up "/EmbeddedFiles" and returns. A missing last key gives qpdf's null object, which is
// initialized, while a break earlier in the path gives an uninitialized handle; callers must
// expect both.
QPDFObjectHandle TPdfObjects::Lookup(TObjectStreams& objects, QPDFObjectHandle dictionary, const std::string& keyPath)
{
    QPDFObjectHandle current = dictionary;
    size_t start = 0;
    while (true) {
        if (!current.isInitialized() || !current.isDictionary())
            return QPDFObjectHandle();
        const size_t slash = keyPath.find('/', start);
        const std::string key = "/" + keyPath.substr(start, slash == std::string::npos ? slash : slash - start);
        // qpdf resolves other indirect references when the found object is used.
        current = objects.Resolve(current.getKey(key));
        if (slash == std::string::npos)
            return current;
        start = slash + 1;
    }
}

bool TPdfObjects::IsString(QPDFObjectHandle object)
{
    return object.isInitialized() && object.isString();
}

int TPdfObjects::IntegerValue(QPDFObjectHandle object, bool* isNumber)
{
    if (isNumber)
        *isNumber = false;
    if (!object.isInitialized())
        return 0;
    double value = 0;
    if (object.isInteger()) {
        const long long integer = object.getIntValue();
        // Clamped as an integer first; int's whole range is exact in a double, so nothing is
        // rounded.
        value = static_cast<double>(integer < INT_MIN ? INT_MIN : integer > INT_MAX ? INT_MAX : integer);
    } else if (object.isReal()) {
        value = object.getNumericValue();
        // NaN passes both range checks below and may not be cast to int; it counts as a number
        // with value 0.
        if (std::isnan(value))
            value = 0;
    } else {
        return 0;
    }
    if (isNumber)
        *isNumber = true;
    // Casting a double outside int's range is undefined, so the ends are handled before the cast,
    // which drops the fraction: 3.9 gives 3 and -2.7 gives -2.
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

bool TPdfObjects::StringValue(QPDFObjectHandle object, std::string& value)
{
    if (!IsString(object))
        return false;
    value = object.getStringValue();
    return true;
}

TPdfObjects::EStreamResult TPdfObjects::StreamData(QPDF& pdf, QPDFObjectHandle object, size_t limit,
                                                   std::unique_ptr<TLimitedPipeline>& data, size_t warningsBefore)
{
    // Asking for the type can make qpdf read the object. If that gave a warning, the object is
    // broken rather than of another type.
    if (!object.isInitialized() || !object.isStream())
        return pdf.numWarnings() > warningsBefore ? EStreamResult::Damaged : EStreamResult::NotStream;
    if (TFlateDecoder::Handles(object))
        return FlateData(pdf, object, limit, data, warningsBefore);
    auto sink = std::make_unique<TLimitedPipeline>(limit);
    bool filtered = false;
    // Warnings must not be suppressed in this call: the count compared below depends on them.
    const bool ok = object.pipeStreamData(sink.get(), &filtered, 0, qpdf_dl_specialized, false, false);
    // Checked before the other outcomes, because a decode stopped by the limit also counts as
    // failed and would be called Damaged.
    if (sink->Exceeded())
        return EStreamResult::TooLarge;
    // qpdf hands over the raw bytes of a filter it does not know.
    if (ok && !filtered)
        return EStreamResult::UnsupportedFilter;
    // Repairs (a wrong /Length, a cut Flate stream) give data that is not what was written.
    if (!ok || pdf.numWarnings() > warningsBefore)
        return EStreamResult::Damaged;
    data = std::move(sink);
    return EStreamResult::Decoded;
}

TPdfObjects::EStreamResult TPdfObjects::FlateData(QPDF& pdf, QPDFObjectHandle object, size_t limit,
                                                  std::unique_ptr<TLimitedPipeline>& data, size_t warningsBefore)
{
    // The raw bytes as qpdf reads them (decrypted, the length checked), then one pass of the decoder.
    TLimitedPipeline raw(TFlateDecoder::RawLimit(limit));
    bool filtered = false;
    // With qpdf_dl_none no filter is undone, so filtered says nothing here and is not looked at.
    const bool ok = object.pipeStreamData(&raw, &filtered, 0, qpdf_dl_none, false, false);
    if (raw.Exceeded())
        return EStreamResult::TooLarge;
    if (!ok || pdf.numWarnings() > warningsBefore)
        return EStreamResult::Damaged;
    auto sink = std::make_unique<TLimitedPipeline>(limit);
    switch (TFlateDecoder::Decode(raw.Data(), raw.Size(), *sink)) {
    case TFlateDecoder::EResult::TooLarge:
        return EStreamResult::TooLarge;
    case TFlateDecoder::EResult::Damaged:
        return EStreamResult::Damaged;
    case TFlateDecoder::EResult::Decoded:
        break;
    }
    data = std::move(sink);
    return EStreamResult::Decoded;
}

bool TPdfObjects::NameTreeHasKey(TObjectStreams& objects, QPDFObjectHandle tree, const std::string& key,
                                 size_t maxNodes)
{
    // An uninitialized tree is accepted: it is popped, skipped, and the answer is false.
    std::vector<QPDFObjectHandle> pending{tree};
    std::set<QPDFObjGen> visited;
    size_t nodes = 0;
    // Repeated references and nodes that are no dictionaries use up the budget too. When it runs
    // out the answer is false, even if the key lies in a part not reached.
    while (!pending.empty() && nodes < maxNodes) {
        const QPDFObjectHandle reference = pending.back();
        pending.pop_back();
        ++nodes;
        // Visited by the reference: a node read out of an object stream is a direct copy.
        if (reference.isInitialized() && reference.isIndirect() && !visited.insert(reference.getObjGen()).second)
            continue;
        QPDFObjectHandle node = objects.Resolve(reference);
        if (!node.isInitialized() || !node.isDictionary())
            continue;
        QPDFObjectHandle names = objects.Resolve(node.getKey("/Names"));
        const int count = names.isArray() ? names.getArrayNItems() : 0;
        // Keys and values alternate, so only even positions are compared, and a last key without a
        // value is ignored: of five items, 0 and 2 are checked.
        for (int i = 0; i + 1 < count; i += 2) {
            QPDFObjectHandle name = objects.Resolve(names.getArrayItem(i));
            if (name.isString() && name.getStringValue() == key)
                return true;
        }
        QPDFObjectHandle kids = objects.Resolve(node.getKey("/Kids"));
        const int kidCount = kids.isArray() ? kids.getArrayNItems() : 0;
        // Kids are pushed unresolved, since visited needs their references. The cap on pending
        // keeps a huge array from filling memory; kids past it are dropped.
        for (int i = 0; i < kidCount && pending.size() < maxNodes; ++i)
            pending.push_back(kids.getArrayItem(i));
    }
    return false;
}

} // namespace pdflinks
