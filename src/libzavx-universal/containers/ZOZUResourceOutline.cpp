#include "libzavx-universal/containers/ZOZUResourceOutline.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

// The pass follows tinyxml2's own reading: a tag is "<" name attributes (">" | "/>"), an end tag
// "</" name blanks ">" that must close the innermost open element, attributes name = quoted value
// (any bytes up to the same quote, at most once per element), comments to the first "-->", CDATA
// to the first "]]>", declarations only at the document level before any other node, text to the
// next "<". Blanks are space, tab, line feed and carriage return; other bytes that tinyxml2 skips
// as blanks (vertical tab, form feed) make the pass decline where it matters.
//
// A large text is cut at "<" bytes into pieces scanned at once. A piece does not know how deep it
// starts: it keeps the end tags that close elements opened before it, the elements it leaves
// open, and the elements of interest with their parents (by offset, or as "opened before"). The
// pieces are then joined in order: every kept end tag must close the element the earlier pieces
// left innermost. A cut point counts only when the piece before it ends exactly there, so a cut
// inside a comment, a CDATA section or an attribute value makes the whole pass decline.

namespace {

enum : uint8_t { kBlank = 1, kNameStart = 2, kNameChar = 4 };

constexpr std::array<uint8_t, 256> makeClasses()
{
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // tinyxml2 takes every byte from 0x80 as a name character.
        if (c >= 0x80 || letter || c == '_' || c == ':')
            classes[size_t(c)] = kNameStart | kNameChar;
        else if ((c >= '0' && c <= '9') || c == '.' || c == '-')
            classes[size_t(c)] = kNameChar;
    }
    classes[' '] = classes['\t'] = classes['\n'] = classes['\r'] = kBlank;
    return classes;
}

constexpr std::array<uint8_t, 256> kClass = makeClasses();

inline bool is(uint8_t c, uint8_t what)
{
    return (kClass[c] & what) != 0;
}

// Deeper than this is declined (tinyxml2 refuses from 100).
constexpr long kMaxDepth = 64;
constexpr uint32_t kDocument = std::numeric_limits<uint32_t>::max(); // parent of a top-level element
constexpr uint32_t kBefore = kDocument - 1;                          // parent opened before the piece

enum EName : uint8_t { kOther, kRoot, kInfo, kLinks, kLink, kResources, kResource, kCode, kUuid };

EName nameOf(const uint8_t* name, size_t length)
{
    const auto equals = [&](const char* what) { return std::memcmp(name, what, length) == 0; };
    switch (length) {
    case 4:
        return equals("Link") ? kLink : equals("UUID") ? kUuid : kOther;
    case 5:
        return equals("Links") ? kLinks : kOther;
    case 7:
        return equals("ZAVCode") ? kCode : kOther;
    case 8:
        return equals("Resource") ? kResource : kOther;
    case 9:
        return equals("Resources") ? kResources : kOther;
    case 16:
        return equals("ZAVCodeResources") ? kRoot : kOther;
    case 20:
        return equals("ZAVCodeResourcesInfo") ? kInfo : kOther;
    default:
        return kOther;
    }
}

// An element of interest. A ZAVCode or UUID child whose Link or Resource lies in the same piece
// is kept in its parent's record (key, hasKey); otherwise it is a record of its own.
struct Record {
    uint32_t begin = 0;
    uint32_t end = 0; // 0: closed after the piece
    uint32_t parent = kDocument;
    uint32_t closedBefore = 0; // parent kBefore: end tags of earlier elements met before this one
    ZOZUResourceOutline::Span key;
    EName name = kOther;
    bool hasKey = false;
    bool plainKey = false;
};

struct Open {
    const uint8_t* name;
    uint32_t length;
    uint32_t begin;
    int32_t record; // index in the piece's records, -1 when of no interest
};

struct EndTag {
    const uint8_t* name;
    uint32_t length;
    uint32_t end;
};

struct Piece {
    uint32_t from = 0;
    uint32_t to = 0;
    bool document = false;   // starts at the document level
    bool afterNodes = false; // document level: a node other than a declaration came before
    bool ok = false;
    std::vector<Record> records;
    std::vector<EndTag> closed; // end tags of elements opened before the piece
    std::vector<Open> open;     // left open at its end, outermost first
    long deepest = 0;           // open elements at the deepest point, less those closed before
};

const uint8_t* find(const uint8_t* from, const uint8_t* end, const char* what, size_t length)
{
    return static_cast<const uint8_t*>(memmem(from, size_t(end - from), what, length));
}

bool startsWith(const uint8_t* p, const char* what)
{
    return std::strncmp(reinterpret_cast<const char*>(p), what, std::strlen(what)) == 0;
}

// The text of a ZAVCode or UUID element from its start tag's end: plain when its content is one
// run of bytes (with something other than blanks) right before its own end tag, or empty.
void readKey(const uint8_t* base, const uint8_t* contentStart, const uint8_t* name, uint32_t length, Record& into)
{
    const uint8_t* p = contentStart;
    bool text = false;
    bool plain = true;
    while (*p != '<' && *p) {
        const uint8_t c = *p;
        if (c == '&' || c == '\r')
            plain = false;
        else if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f')
            text = true;
        ++p;
    }
    bool endTag = p[0] == '<' && p[1] == '/';
    for (uint32_t i = 0; endTag && i < length; ++i)
        endTag = p[2 + i] == name[i]; // stops at the final 0 byte, which no name holds
    endTag = endTag && !is(p[2 + length], kNameChar);
    into.key = {uint32_t(contentStart - base), uint32_t(p - base)};
    // Only blanks before the end tag: tinyxml2 may or may not keep them as a text.
    into.plainKey = endTag && plain && (text || p == contentStart);
}

void scanPiece(const char* text, size_t length, Piece& piece)
{
    const uint8_t* const base = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* const stop = base + piece.to;
    // The whole text ends with a 0 byte, and has no other (checked before): every loop below
    // stops at it.
    const uint8_t* const end = base + length;
    const uint8_t* p = base + piece.from;
    std::vector<Record>& records = piece.records;
    // Enough for a dense description (a record per short Link) without growing: only what is
    // written is backed by memory.
    records.reserve((piece.to - piece.from) / 64);
    std::array<Open, kMaxDepth + 1> open;
    size_t depth = 0;
    const bool document = piece.document;
    const auto keepOpen = [&] { piece.open.assign(open.begin(), open.begin() + long(depth)); };
    while (p < stop) {
        if (document && depth == 0) {
            while (is(*p, kBlank))
                ++p;
            if (p >= stop)
                break;
            if (*p != '<')
                return; // text at the document level
        } else if (*p != '<') {
            while (*p != '<' && *p)
                ++p;
            if (!*p) {
                if (document)
                    return; // text to the end, inside an element
                // Inside an element or after the root: the joined pieces tell.
                p = end;
                break;
            }
            if (p >= stop)
                break;
        }
        const uint8_t c = p[1];
        if (c == '/') {
            const uint8_t* name = p + 2;
            const uint8_t* q;
            if (depth > 0) {
                // Most end tags close the innermost element exactly.
                const Open& top = open[depth - 1];
                // The text ends with a 0 byte: a name that would run past it does not match.
                if (size_t(end - name) < top.length || std::memcmp(name, top.name, top.length) != 0
                    || is(name[top.length], kNameChar))
                    return;
                q = name + top.length;
            } else {
                if (document || !is(*name, kNameStart))
                    return; // an end tag at the document level
                q = name + 1;
                while (is(*q, kNameChar))
                    ++q;
            }
            const uint32_t length = uint32_t(q - name);
            while (is(*q, kBlank))
                ++q;
            if (*q != '>')
                return;
            ++q;
            if (depth > 0) {
                --depth;
                if (open[depth].record >= 0)
                    records[size_t(open[depth].record)].end = uint32_t(q - base);
            } else {
                piece.closed.push_back({name, length, uint32_t(q - base)});
            }
            p = q;
            continue;
        }
        const bool atDocument = document && depth == 0;
        if (c == '!') {
            if (startsWith(p, "<!--")) {
                const uint8_t* q = find(p + 4, end, "-->", 3);
                if (!q)
                    return;
                if (atDocument)
                    piece.afterNodes = true;
                p = q + 3;
                continue;
            }
            if (startsWith(p, "<![CDATA[") && !atDocument) {
                const uint8_t* q = find(p + 9, end, "]]>", 3);
                if (!q)
                    return;
                p = q + 3;
                continue;
            }
            return; // a DOCTYPE or another "<!" node
        }
        if (c == '?') {
            if (!atDocument || piece.afterNodes)
                return;
            const uint8_t* q = find(p + 2, end, "?>", 2);
            if (!q)
                return;
            p = q + 2;
            continue;
        }
        const uint8_t* name = p + 1;
        if (!is(*name, kNameStart))
            return;
        const uint8_t* q = name + 1;
        while (is(*q, kNameChar))
            ++q;
        const uint32_t length = uint32_t(q - name);
        bool empty = false;
        if (*q == '>') {
            ++q;
        } else {
            struct Name {
                const uint8_t* at;
                size_t length;
            };
            std::array<Name, 16> attributes;
            size_t count = 0;
            for (;;) {
                while (is(*q, kBlank))
                    ++q;
                if (*q == '>') {
                    ++q;
                    break;
                }
                if (*q == '/') {
                    if (q[1] != '>')
                        return;
                    q += 2;
                    empty = true;
                    break;
                }
                if (!is(*q, kNameStart) || count == attributes.size())
                    return;
                const uint8_t* attribute = q;
                ++q;
                while (is(*q, kNameChar))
                    ++q;
                const size_t attributeLength = size_t(q - attribute);
                for (size_t i = 0; i < count; ++i) {
                    if (attributes[i].length == attributeLength
                        && std::memcmp(attributes[i].at, attribute, attributeLength) == 0)
                        return; // the same attribute twice
                }
                attributes[count++] = {attribute, attributeLength};
                while (is(*q, kBlank))
                    ++q;
                if (*q != '=')
                    return;
                ++q;
                while (is(*q, kBlank))
                    ++q;
                const uint8_t quote = *q;
                if (quote != '"' && quote != '\'')
                    return;
                ++q;
                while (*q != quote) {
                    if (!*q)
                        return;
                    ++q;
                }
                ++q;
            }
        }
        const uint32_t begin = uint32_t(p - base);
        const EName kind = nameOf(name, length);
        int32_t record = -1;
        if (kind != kOther) {
            Record* parent = depth > 0 && open[depth - 1].record >= 0 ? &records[size_t(open[depth - 1].record)]
                                                                      : nullptr;
            const bool key = (kind == kCode && parent && parent->name == kLink)
                             || (kind == kUuid && parent && parent->name == kResource);
            if (key && parent->hasKey) {
                // Not the first such child: of no interest.
            } else if (key) {
                parent->hasKey = true;
                if (empty) {
                    parent->key = {uint32_t(q - base), uint32_t(q - base)};
                    parent->plainKey = true;
                } else {
                    readKey(base, q, name, length, *parent);
                }
            } else {
                Record r;
                r.name = kind;
                r.begin = begin;
                r.end = empty ? uint32_t(q - base) : 0;
                if (depth > 0) {
                    r.parent = open[depth - 1].begin;
                } else if (!document) {
                    r.parent = kBefore;
                    r.closedBefore = uint32_t(piece.closed.size());
                }
                if (kind == kCode || kind == kUuid) {
                    r.hasKey = true;
                    if (empty) {
                        r.key = {r.end, r.end};
                        r.plainKey = true;
                    } else {
                        readKey(base, q, name, length, r);
                    }
                }
                record = int32_t(records.size());
                records.push_back(r);
            }
        }
        if (atDocument)
            piece.afterNodes = true;
        if (!empty) {
            if (depth == open.size())
                return; // deeper than is read here
            open[depth++] = {name, length, begin, record};
            piece.deepest = std::max(piece.deepest, long(depth) - long(piece.closed.size()));
        }
        p = q;
    }
    keepOpen();
    piece.ok = p == stop;
}

// The joined pieces' state: the elements open so far, outermost first, and where each piece's
// records that point at an earlier element find it.
struct Joiner {
    std::vector<Open> open;
    std::vector<std::vector<Record>*> owners; // the piece whose record open[i].record indexes

    // Applies piece's end tags and open elements. Sets restartAt when an end tag closes the last
    // open element: what follows lies at the document level, which the piece did not know.
    bool join(Piece& piece, uint32_t& restartAt, uint32_t& recordsKept)
    {
        const size_t depthBefore = open.size();
        if (long(depthBefore) + piece.deepest > kMaxDepth)
            return false;
        std::vector<uint32_t> before(depthBefore);
        for (size_t i = 0; i < depthBefore; ++i)
            before[i] = open[i].begin;
        restartAt = 0;
        for (const EndTag& tag : piece.closed) {
            if (open.empty())
                return false;
            const Open& top = open.back();
            if (top.length != tag.length || std::memcmp(top.name, tag.name, tag.length) != 0)
                return false;
            if (top.record >= 0)
                (*owners.back())[size_t(top.record)].end = tag.end;
            open.pop_back();
            owners.pop_back();
            if (open.empty()) {
                restartAt = tag.end;
                break;
            }
        }
        recordsKept = uint32_t(piece.records.size());
        for (size_t i = 0; i < piece.records.size(); ++i) {
            Record& r = piece.records[i];
            if (restartAt && r.begin >= restartAt) {
                recordsKept = uint32_t(i);
                break;
            }
            if (r.parent == kBefore) {
                if (r.closedBefore >= depthBefore)
                    return false;
                r.parent = before[depthBefore - 1 - r.closedBefore];
            }
        }
        if (restartAt)
            return true;
        for (const Open& o : piece.open) {
            open.push_back(o);
            owners.push_back(&piece.records);
        }
        return true;
    }
};

// Reads the joined records in document order into the outline.
bool resolve(const std::vector<Piece>& pieces, const std::vector<uint32_t>& kept, ZOZUResourceOutline& out)
{
    bool haveRoot = false, haveLinks = false, haveResources = false;
    uint32_t root = 0, links = 0, resources = 0;
    // Whether the last item's key child has been met (in its own piece or a later one).
    bool lastLinkKeyed = false, lastResourceKeyed = false;
    // Room for every item at once: grown step by step, a large book's lists are copied and their
    // fresh pages faulted in several times over.
    size_t linkRecords = 0, resourceRecords = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t k = 0; k < kept[i]; ++k) {
            linkRecords += pieces[i].records[k].name == kLink;
            resourceRecords += pieces[i].records[k].name == kResource;
        }
    }
    out.links.reserve(linkRecords);
    out.resources.reserve(resourceRecords);
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t k = 0; k < kept[i]; ++k) {
            const Record& r = pieces[i].records[k];
            const auto firstChild = [&](bool& have, uint32_t& at) {
                if (haveRoot && r.parent == root && !have) {
                    have = true;
                    at = r.begin;
                }
            };
            switch (r.name) {
            case kRoot:
                if (!haveRoot && r.parent == kDocument) {
                    haveRoot = true;
                    root = r.begin;
                }
                break;
            case kInfo:
                if (haveRoot && r.parent == root && !out.hasInfo) {
                    out.hasInfo = true;
                    out.info = {r.begin, r.end};
                }
                break;
            case kLinks:
                firstChild(haveLinks, links);
                break;
            case kResources:
                firstChild(haveResources, resources);
                break;
            case kLink:
            case kResource: {
                const bool link = r.name == kLink;
                if (!(link ? haveLinks && r.parent == links : haveResources && r.parent == resources))
                    break;
                ZOZUResourceOutline::Item item;
                item.span = {r.begin, r.end};
                // No key child in its own piece: an empty text unless a later piece holds one.
                item.key = r.hasKey ? r.key : ZOZUResourceOutline::Span{r.end, r.end};
                item.plainKey = r.hasKey ? r.plainKey : true;
                (link ? out.links : out.resources).push_back(item);
                (link ? lastLinkKeyed : lastResourceKeyed) = r.hasKey;
                break;
            }
            case kCode:
            case kUuid: {
                // A key child in a later piece than its element, which is then the last item.
                const bool code = r.name == kCode;
                std::vector<ZOZUResourceOutline::Item>& items = code ? out.links : out.resources;
                bool& keyed = code ? lastLinkKeyed : lastResourceKeyed;
                if (items.empty() || items.back().span.begin != r.parent || keyed)
                    break;
                items.back().key = r.key;
                items.back().plainKey = r.plainKey;
                keyed = true;
                break;
            }
            default:
                break;
            }
        }
    }
    for (const auto* items : {&out.links, &out.resources}) {
        for (const ZOZUResourceOutline::Item& item : *items) {
            if (item.span.end <= item.span.begin)
                return false;
        }
    }
    if (out.hasInfo && out.info.end <= out.info.begin)
        return false;
    return haveRoot;
}

// The first "<" at or after from that starts a tag or an end tag.
uint32_t cutAfter(const char* text, size_t length, size_t from)
{
    const auto* base = reinterpret_cast<const uint8_t*>(text);
    for (size_t i = from; i + 1 < length; ++i) {
        if (base[i] == '<' && (base[i + 1] == '/' || is(base[i + 1], kNameStart)))
            return uint32_t(i);
    }
    return uint32_t(length);
}

bool outline(const char* text, size_t length, unsigned pieceCount, ZOZUResourceOutline& out)
{
    uint32_t start = 0;
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        start = 3;
    std::vector<Piece> pieces(pieceCount);
    uint32_t from = start;
    for (unsigned i = 0; i < pieceCount; ++i) {
        const size_t nominal = std::max<size_t>(from + 1, length / pieceCount * (i + 1));
        const uint32_t to = i + 1 == pieceCount ? uint32_t(length) : cutAfter(text, length, nominal);
        pieces[i].from = from;
        pieces[i].to = to;
        pieces[i].document = i == 0;
        from = to;
    }
    pieces.erase(std::remove_if(pieces.begin() + 1, pieces.end(), [](const Piece& p) { return p.from >= p.to; }),
                 pieces.end());
    std::vector<std::thread> threads;
    bool started = true;
    for (size_t i = 1; i < pieces.size() && started; ++i) {
        try {
            threads.emplace_back(scanPiece, text, length, std::ref(pieces[i]));
        } catch (const std::system_error&) {
            started = false;
        }
    }
    scanPiece(text, length, pieces[0]);
    for (std::thread& thread : threads)
        thread.join();
    if (!started)
        return false;

    Joiner joiner;
    std::vector<uint32_t> kept(pieces.size(), 0);
    for (size_t i = 0; i < pieces.size(); ++i) {
        uint32_t restartAt = 0;
        if (i > 0 && joiner.open.empty()) {
            restartAt = pieces[i].from; // the piece starts after the root
        } else {
            if (!pieces[i].ok || !joiner.join(pieces[i], restartAt, kept[i]))
                return false;
        }
        if (restartAt) {
            // The rest lies at the document level after the root: read it again knowing that.
            pieces.resize(i + 2);
            kept.resize(i + 2, 0);
            Piece& rest = pieces[i + 1];
            rest = Piece();
            rest.from = restartAt;
            rest.to = uint32_t(length);
            rest.document = true;
            rest.afterNodes = true;
            scanPiece(text, length, rest);
            if (!rest.ok || !rest.open.empty())
                return false;
            kept[i + 1] = uint32_t(rest.records.size());
            break;
        }
    }
    if (!joiner.open.empty())
        return false;
    return resolve(pieces, kept, out);
}

} // namespace

bool outlineCodeResources(const char* text, size_t length, unsigned maxThreads, ZOZUResourceOutline& out,
                          size_t minPiece)
{
    out = ZOZUResourceOutline();
    if (!text || length == 0 || length >= kBefore || text[length] != 0 || std::memchr(text, 0, length))
        return false;
    const unsigned pieces = unsigned(
        std::clamp<size_t>(length / std::max<size_t>(minPiece, 1), 1, std::max(1u, maxThreads)));
    if (outline(text, length, pieces, out))
        return true;
    // A cut that fell inside a comment or a quoted value: once more in one piece.
    out = ZOZUResourceOutline();
    return pieces > 1 && outline(text, length, 1, out);
}
