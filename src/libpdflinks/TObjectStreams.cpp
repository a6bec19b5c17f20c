#include "libpdflinks/TObjectStreams.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <string>

namespace pdflinks {

namespace {

bool IsSpace(unsigned char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The next integer of a stream's header: digits with an optional sign, ending at white space or
// at the end. False for anything else or for a value past int64's reach.
bool NextInteger(const unsigned char* data, size_t size, size_t& at, int64_t& value)
{
    while (at < size && IsSpace(data[at]))
        ++at;
    const bool negative = at < size && data[at] == '-';
    if (at < size && (data[at] == '-' || data[at] == '+'))
        ++at;
    const size_t start = at;
    value = 0;
    while (at < size && data[at] >= '0' && data[at] <= '9') {
        if (value > (INT64_MAX - 9) / 10)
            return false;
        value = value * 10 + (data[at++] - '0');
    }
    if (at == start || (at < size && !IsSpace(data[at])))
        return false;
    value = negative ? -value : value;
    return true;
}

} // namespace

QPDFObjectHandle TObjectStreams::Resolve(QPDFObjectHandle handle)
{
    QPDFObjectHandle current = handle;
    for (int hop = 0; hop <= kMaxReferenceHops; ++hop) {
        // Neither call resolves the handle.
        if (!current.isInitialized() || !current.isIndirect())
            return current;
        const QPDFObjGen object = current.getObjGen();
        const QPDFXRefEntry* entry = XrefEntry(object);
        if (!entry || entry->getType() != 2)
            return current;
        auto known = m_objects.find(object);
        if (known == m_objects.end())
            known = m_objects.emplace(object, ReadObject(object, entry->getObjStreamNumber())).first;
        current = known->second;
    }
    return QPDFObjectHandle::newNull();
}

const QPDFXRefEntry* TObjectStreams::XrefEntry(QPDFObjGen object)
{
    if (!m_haveXref) {
        m_xref = m_pdf.getXRefTable();
        m_haveXref = true;
    }
    const auto found = m_xref.find(object);
    return found == m_xref.end() ? nullptr : &found->second;
}

const TObjectStreams::TStream* TObjectStreams::Stream(int number)
{
    const auto known = m_streams.find(number);
    if (known != m_streams.end())
        return known->second.get();
    if (m_streams.size() >= kMaxStreams)
        return nullptr;
    std::unique_ptr<TStream>& slot = m_streams[number];
    // Only a stream read at its own offset can hold objects: nothing nests, nothing loops.
    const QPDFXRefEntry* entry = XrefEntry(QPDFObjGen(number, 0));
    if (!entry || entry->getType() != 1)
        return nullptr;
    QPDFObjectHandle stream = m_pdf.getObjectByID(number, 0);
    if (!stream.isStream())
        return nullptr;
    auto loaded = std::make_unique<TStream>();
    if (!Decode(stream, *loaded))
        return nullptr;
    slot = std::move(loaded);
    return slot.get();
}

bool TObjectStreams::Decode(QPDFObjectHandle stream, TStream& target)
{
    // The counts are taken as written: a reference here would lead into other streams.
    QPDFObjectHandle dictionary = stream.getDict();
    QPDFObjectHandle count = dictionary.getKey("/N");
    QPDFObjectHandle first = dictionary.getKey("/First");
    if (count.isIndirect() || first.isIndirect() || !count.isInteger() || !first.isInteger())
        return false;
    target.data = std::make_unique<TLimitedPipeline>(kMaxDecodedBytes - m_decodedBytes);
    bool filtered = false;
    bool ok = false;
    try {
        ok = stream.pipeStreamData(target.data.get(), &filtered, 0, qpdf_dl_specialized, false, false);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        ok = false;
    }
    // A stream that reached the limit has spent what is left of it.
    m_decodedBytes = target.data->Exceeded() ? kMaxDecodedBytes : m_decodedBytes + target.data->Size();
    if (!ok || !filtered || target.data->Exceeded())
        return false;
    if (!ReadHeader(*target.data, count.getIntValue(), first.getIntValue(), target.entries))
        return false;
    std::stable_sort(target.entries.begin(), target.entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.number < b.number; });
    if (target.data->Size() > 0)
        target.view = std::make_unique<Buffer>(const_cast<unsigned char*>(target.data->Data()), target.data->Size());
    return true;
}

bool TObjectStreams::ReadHeader(const TLimitedPipeline& stream, long long pairs, long long first,
                                std::vector<TEntry>& entries)
{
    const unsigned char* data = stream.Data();
    const size_t size = stream.Size();
    // As qpdf reads a header: every one of the N pairs must be there, and of equal numbers the last
    // counts. Each pair takes at least four bytes, so a false N cannot make the table large.
    entries.reserve(static_cast<size_t>(std::clamp<long long>(pairs, 0, static_cast<long long>(size / 4))));
    size_t at = 0;
    for (long long i = 0; i < pairs; ++i) {
        int64_t number = 0;
        int64_t offset = 0;
        if (!NextInteger(data, size, at, number) || !NextInteger(data, size, at, offset))
            return false;
        int64_t position = 0;
        if (number <= 0 || number > INT_MAX || __builtin_add_overflow(offset, first, &position) || position < 0
            || position >= static_cast<int64_t>(size))
            continue;
        entries.push_back(TEntry{static_cast<int>(number), static_cast<uint32_t>(position)});
    }
    return true;
}

QPDFObjectHandle TObjectStreams::ReadObject(QPDFObjGen object, int streamNumber)
{
    try {
        const TStream* stream = Stream(streamNumber);
        if (!stream)
            return QPDFObjectHandle::newNull();
        const auto after = std::upper_bound(stream->entries.begin(), stream->entries.end(), object.getObj(),
                                            [](int number, const TEntry& entry) { return number < entry.number; });
        if (after == stream->entries.begin() || (after - 1)->number != object.getObj())
            return QPDFObjectHandle::newNull();
        const std::string description = "object " + std::to_string(object.getObj()) + " 0 in object stream "
                                        + std::to_string(streamNumber);
        auto input = std::make_shared<BufferInputSource>(description, stream->view.get());
        input->seek((after - 1)->position, SEEK_SET);
        QPDFTokenizer tokenizer;
        // The last object of a stream ends with the data.
        tokenizer.allowEOF();
        bool empty = false;
        QPDFObjectHandle parsed = QPDFObjectHandle::parse(input, description, tokenizer, empty, nullptr, &m_pdf);
        return empty ? QPDFObjectHandle::newNull() : parsed;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // qpdf too reads an object it cannot parse as null.
        return QPDFObjectHandle::newNull();
    }
}

} // namespace pdflinks
