/*
 * Answers code and UUID lookups by cutting the matching spans out of the outlined text, parsing
 * them as a tiny document and caching the answer. A public lookup locks m_mutex and goes to linkOf
 * or resourceOf, which try the cache, then candidates(), then readSmall(). Once the whole document
 * has been read it answers instead, and the caches are bypassed. The mutex is not recursive, so
 * code that holds it must call the private helpers and not the public lookups. parse() has to run
 * first, because it fills the outline that the lookups search.
 */
#include "libzavx-universal/containers/ZOZUCodeIndex.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Answers kept per code or UUID; past this many they are forgotten and read again.
constexpr size_t kMaxAnswers = 1 << 16;

std::string_view textOf(const char* text, ZOZUResourceOutline::Span span)
{
    return std::string_view(text + span.begin, span.end - span.begin);
}

uint64_t hashOf(std::string_view key)
{
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    // The cast to uint8_t keeps bytes from 0x80 up from being sign-extended where char is signed,
    // which would disturb the high bits of the hash.
    for (const char c : key)
        hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    return hash;
}

} // namespace

// Open addressing over the plain keys: each slot holds the first item of one key, items of the
// same key are chained in document order; the items whose key is not plain are listed apart.
struct ZOZUCodeIndex::KeyIndex {
    struct Slot {
        uint32_t first = 0; // item + 1; 0: empty
        uint32_t last = 0;
    };
    std::vector<Slot> slots;
    std::vector<uint32_t> next; // per item: the next item of the same key + 1, 0: none
    std::vector<uint32_t> notPlain;

    KeyIndex(const char* text, const Items& items)
    {
        // The size is a power of two so that & (size - 1) wraps a position, and it is at least
        // twice the item count, so a probe must reach an empty slot and end. For 100 items it
        // grows from 16 to 256, the first power of two not below 200.
        size_t size = 16;
        while (size < items.size() * 2)
            size *= 2;
        slots.resize(size);
        next.assign(items.size(), 0);
        for (uint32_t i = 0; i < items.size(); ++i) {
            if (!items[i].plainKey) {
                notPlain.push_back(i);
                continue;
            }
            const std::string_view key = textOf(text, items[i].key);
            for (size_t at = hashOf(key) & (size - 1);; at = (at + 1) & (size - 1)) {
                Slot& slot = slots[at];
                if (slot.first == 0) {
                    slot.first = slot.last = i + 1;
                    break;
                }
                if (textOf(text, items[slot.first - 1].key) == key) {
                    // A repeated key is hooked behind the last item of its chain, which keeps the
                    // chain in document order. If items 2 and 7 share a key, the slot ends with
                    // first = 3 and last = 8, and next[2] is 8.
                    next[slot.last - 1] = i + 1;
                    slot.last = i + 1;
                    break;
                }
            }
        }
    }

    std::vector<uint32_t> find(const char* text, const Items& items, std::string_view key) const
    {
        std::vector<uint32_t> equal;
        const size_t mask = slots.size() - 1;
        // Keys are not removed from the table, so an empty slot proves that the key is absent and
        // ends the probe.
        for (size_t at = hashOf(key) & mask; slots[at].first; at = (at + 1) & mask) {
            if (textOf(text, items[slots[at].first - 1].key) == key) {
                for (uint32_t i = slots[at].first; i; i = next[i - 1])
                    equal.push_back(i - 1);
                break;
            }
        }
        std::vector<uint32_t> all(equal.size() + notPlain.size());
        // Both lists ascend, so merging restores document order: equal {2, 7} and notPlain {4}
        // give {2, 4, 7}. The order matters because the reader lets the last link of a code win,
        // but the first resource of a UUID.
        std::merge(equal.begin(), equal.end(), notPlain.begin(), notPlain.end(), all.begin());
        return all;
    }
};

ZOZUCodeIndex::ZOZUCodeIndex(std::unique_ptr<char[]> text, size_t length, unsigned threads, size_t minPiece)
    : m_text(std::move(text)), m_length(length), m_threads(threads), m_minPiece(minPiece)
{
    // These are addresses of the vectors themselves and not of their items, so they stay valid
    // while parse() fills the outline. They would dangle if the object were copied or moved to
    // another place.
    m_linkKeys.items = &m_outline.links;
    m_resourceKeys.items = &m_outline.resources;
}

ZOZUCodeIndex::~ZOZUCodeIndex() = default;

// Both paths set m_infoReader even when the reading fails, so info() has an object to refer to
// afterwards. Before this call the pointer is null and info() must not be used.
bool ZOZUCodeIndex::parse()
{
    m_outlined = outlineCodeResources(m_text.get(), m_length, m_threads, m_outline, m_minPiece);
    if (!m_outlined) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_infoReader = &whole();
        return m_wholeParsed;
    }
    bool parsed = false;
    m_info = readSmall({}, {}, &parsed);
    m_infoReader = m_info.get();
    return parsed;
}

// The spans are pasted in unchanged and in the order given, so callers pass ascending indexes to
// keep document order. The reader then applies its own rules for duplicates and unreadable
// elements, just as it would on the full text.
std::unique_ptr<ZAVCodeResource> ZOZUCodeIndex::readSmall(const std::vector<uint32_t>& links,
                                                          const std::vector<uint32_t>& resources, bool* parsed) const
{
    std::string document = "<ZAVCodeResources>";
    // Without content information the small document has no Version, so the reader's parse()
    // refuses it and its lookups find nothing.
    if (m_outline.hasInfo)
        document += textOf(m_text.get(), m_outline.info);
    document += "<Links>";
    for (const uint32_t i : links)
        document += textOf(m_text.get(), m_outline.links[i].span);
    document += "</Links><Resources>";
    for (const uint32_t i : resources)
        document += textOf(m_text.get(), m_outline.resources[i].span);
    document += "</Resources></ZAVCodeResources>";
    auto reader = std::make_unique<ZAVCodeResource>(document.data(), document.size());
    const bool ok = reader->parse();
    if (parsed)
        *parsed = ok;
    return reader;
}

const ZAVCodeResource& ZOZUCodeIndex::whole() const
{
    // m_whole stays set even if its parse() fails, so a bad document is read only once and then
    // answers with empty lists. It is not replaced later, which keeps the reference returned by
    // links() valid for the lifetime of this object.
    if (!m_whole) {
        m_whole = std::make_unique<ZAVCodeResource>(m_text.get(), m_length);
        m_wholeParsed = m_whole->parse();
    }
    return *m_whole;
}

bool ZOZUCodeIndex::wholeRead() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_whole != nullptr;
}

std::vector<uint32_t> ZOZUCodeIndex::candidates(Keys& keys, const std::string& key) const
{
    const Items& items = *keys.items;
    // The first lookup walks the keys; the index pays from the second on.
    if (!keys.index && ++keys.lookups > 1)
        keys.index = std::make_unique<KeyIndex>(m_text.get(), items);
    if (keys.index)
        return keys.index->find(m_text.get(), items, key);
    std::vector<uint32_t> found;
    for (uint32_t i = 0; i < items.size(); ++i) {
        // A key that is not plain cannot be settled by comparing bytes, so its item is let through
        // and the reader of the small document decides. KeyIndex::find gives the same list, so
        // both routes lead to the same answer.
        if (!items[i].plainKey || textOf(m_text.get(), items[i].key) == key)
            found.push_back(i);
    }
    return found;
}

std::shared_ptr<ZAVCodeResource::Link> ZOZUCodeIndex::linkOf(const std::string& code) const
{
    if (m_whole)
        return m_whole->findLink(code);
    const auto known = m_linkOf.find(code);
    if (known != m_linkOf.end())
        return known->second;
    const std::vector<uint32_t> links = candidates(m_linkKeys, code);
    // The small document holds every link that may have this code, in document order, so its
    // reader keeps the same one (the last that reads as a link).
    std::shared_ptr<ZAVCodeResource::Link> link = links.empty() ? nullptr : readSmall(links, {})->findLink(code);
    // At 65536 entries the cache is emptied in one go instead of dropping single answers. A null
    // link is stored too, so asking again for an unknown code costs no second parse.
    if (m_linkOf.size() >= kMaxAnswers)
        m_linkOf.clear();
    m_linkOf.emplace(code, link);
    return link;
}

bool ZOZUCodeIndex::resourceOf(const std::string& uuid, ZAVCodeResource::Resource& out) const
{
    if (m_whole)
        return m_whole->findResource(uuid, out);
    auto known = m_resourceOf.find(uuid);
    if (known == m_resourceOf.end()) {
        const std::vector<uint32_t> resources = candidates(m_resourceKeys, uuid);
        std::unique_ptr<ZAVCodeResource::Resource> found;
        ZAVCodeResource::Resource resource;
        if (!resources.empty() && readSmall({}, resources)->findResource(uuid, resource))
            found = std::make_unique<ZAVCodeResource::Resource>(std::move(resource));
        if (m_resourceOf.size() >= kMaxAnswers)
            m_resourceOf.clear();
        // The iterator is taken anew from emplace, because clearing the map or rehashing it
        // invalidates the earlier one. A null pointer is stored for a UUID without a resource and
        // is what the test below turns into false.
        known = m_resourceOf.emplace(uuid, std::move(found)).first;
    }
    if (!known->second)
        return false;
    out = *known->second;
    return true;
}

std::shared_ptr<ZAVCodeResource::Link> ZOZUCodeIndex::findLink(const std::string& code) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return linkOf(code);
}

bool ZOZUCodeIndex::findResource(const std::string& uuid, ZAVCodeResource::Resource& out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return resourceOf(uuid, out);
}

std::vector<ZAVCodeResource::Resource> ZOZUCodeIndex::resourcesOf(const std::string& code) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // "" asks for the first link in code order: only the whole list tells.
    if (code.empty() || m_whole)
        return whole().resourcesOf(code);
    const std::shared_ptr<ZAVCodeResource::Link> link = linkOf(code);
    std::vector<ZAVCodeResource::Resource> found;
    // A lead link is not a Link_Normal, so this test has to come before the static_cast below.
    if (!link || link->kind == ZAVCodeResource::LINK_LEAD)
        return found;
    for (const std::string& uuid : static_cast<const ZAVCodeResource::Link_Normal&>(*link).resourceRefs) {
        ZAVCodeResource::Resource resource;
        if (resourceOf(uuid, resource))
            found.push_back(std::move(resource));
    }
    return found;
}

const std::vector<std::shared_ptr<ZAVCodeResource::Link>>& ZOZUCodeIndex::links() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return whole().links;
}
