#include "content/ZozuDescriptionCheck.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

// Pieces work as in libmediavault's outline of the same member (which follows tinyxml2 instead,
// and the two modules share no code): a large text is cut at "<" bytes into pieces checked at
// once; a piece keeps the end tags of elements opened before it, the elements it leaves open and
// the elements of interest with their parents; the pieces are joined in order, and a cut counts
// only when the piece before it ends exactly there.

namespace {

enum : uint8_t { kBlank = 1, kNameStart = 2, kNameChar = 4, kText = 8 };

constexpr std::array<uint8_t, 256> makeClasses()
{
    std::array<uint8_t, 256> classes{};
    for (int c = 0x20; c < 0x7F; ++c)
        classes[size_t(c)] = kText;
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || c == '_')
            classes[size_t(c)] |= kNameStart | kNameChar;
        else if ((c >= '0' && c <= '9') || c == '.' || c == '-')
            classes[size_t(c)] |= kNameChar;
    }
    classes['<'] = classes['&'] = classes[']'] = 0; // looked at one by one
    classes[' '] = kBlank | kText;
    classes['\t'] = classes['\n'] = classes['\r'] = kBlank | kText;
    return classes;
}

constexpr std::array<uint8_t, 256> kClass = makeClasses();

inline bool is(uint8_t c, uint8_t what)
{
    return (kClass[c] & what) != 0;
}

constexpr long kMaxDepth = 64;
constexpr uint32_t kDocument = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kBefore = kDocument - 1;

bool validChar(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// One UTF-8 sequence from p (a byte from 0x80): the byte after it, or null when it is not a
// valid sequence of an XML character. C1 controls are declined too.
const uint8_t* utf8(const uint8_t* p)
{
    const uint8_t lead = p[0];
    int count = 0;
    uint32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3;
        c = lead & 0x07;
    } else {
        return nullptr;
    }
    for (int i = 1; i <= count; ++i) {
        if ((p[i] & 0xC0) != 0x80) // the final 0 byte is no continuation
            return nullptr;
        c = (c << 6) | (p[i] & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (c < least[count] || c <= 0x9F || !validChar(c))
        return nullptr;
    return p + count + 1;
}

// A character reference or one of the five named entities at p ("&"): the byte after its ";".
const uint8_t* reference(const uint8_t* p)
{
    static const char* const named[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    for (const char* name : named) {
        const size_t length = std::strlen(name);
        if (std::strncmp(reinterpret_cast<const char*>(p), name, length) == 0)
            return p + length;
    }
    if (p[1] != '#')
        return nullptr;
    const bool hex = p[2] == 'x';
    const uint8_t* q = p + (hex ? 3 : 2);
    uint32_t value = 0;
    int digits = 0;
    for (; digits < 8; ++digits, ++q) {
        const uint8_t d = *q;
        int v = -1;
        if (d >= '0' && d <= '9')
            v = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            v = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            v = d - 'A' + 10;
        if (v < 0)
            break;
        value = value * (hex ? 16 : 10) + uint32_t(v);
    }
    if (digits == 0 || *q != ';' || !validChar(value))
        return nullptr;
    return q + 1;
}

// Characters of a comment or CDATA section from p to end (exclusive): all valid.
bool validRun(const uint8_t* p, const uint8_t* end)
{
    while (p < end) {
        if (*p >= 0x80) {
            p = utf8(p);
            if (!p || p > end)
                return false;
        } else if (is(*p, kText) || *p == '<' || *p == '&' || *p == ']') {
            ++p;
        } else {
            return false;
        }
    }
    return true;
}

// Elements the parser reads with readElementText, which an element inside makes an error.
bool readAsText(const uint8_t* name, size_t length)
{
    const auto is = [&](const char* text) { return std::memcmp(text, name, length) == 0; };
    switch (length) {
    case 4:
        return is("UUID") || is("Path") || is("Size") || is("type");
    case 6:
        return is("Author") || is("Format");
    case 7:
        return is("Version") || is("ZAVCode");
    case 9:
        return is("Publisher");
    case 10:
        return is("PrefixCode");
    case 11:
        return is("ServiceCode") || is("ResourceRef") || is("Description");
    case 12:
        return is("ISLIFlagCode");
    case 13:
        return is("ZAVCodeLength");
    case 14:
        return is("ContentVersion") || is("ZAVCodeEndCode");
    case 15:
        return is("PublicationName");
    case 16:
        return is("SuffixCodeLength") || is("ZAVCodeStartCode");
    case 18:
        return is("ContentVersionName");
    default:
        return false;
    }
}

const char kRootName[] = "ZAVCodeResources";
const char kInfoName[] = "ZAVCodeResourcesInfo";

struct Record { // a ZAVCodeResourcesInfo element
    uint32_t begin = 0;
    uint32_t end = 0;
    uint32_t parent = kDocument;
    uint32_t closedBefore = 0;
};

struct Open {
    const uint8_t* name;
    uint32_t length;
    uint32_t begin;
    int32_t record;
    bool text; // read as text: no element may open inside
};

struct EndTag {
    const uint8_t* name;
    uint32_t length;
    uint32_t end;
};

struct Piece {
    uint32_t from = 0;
    uint32_t to = 0;
    bool document = false;
    bool afterRoot = false; // document level: the root element has been closed
    bool ok = false;
    uint32_t root = kDocument;
    std::vector<Record> records;
    std::vector<EndTag> closed;
    std::vector<Open> open;
    // For elements opened where only earlier pieces knew the parent: how many end tags of earlier
    // elements came before each (the parent must not be read as text).
    std::vector<uint32_t> openedUnder;
    long deepest = 0;
};

const uint8_t* find(const uint8_t* from, const uint8_t* end, const char* what, size_t length)
{
    return static_cast<const uint8_t*>(memmem(from, size_t(end - from), what, length));
}

bool startsWith(const uint8_t* p, const char* what)
{
    return std::strncmp(reinterpret_cast<const char*>(p), what, std::strlen(what)) == 0;
}

// The leading declaration: version 1.0 first, then optionally UTF-8 and standalone.
const uint8_t* declaration(const uint8_t* p)
{
    if (!startsWith(p, "<?xml") || !is(p[5], kBlank))
        return nullptr;
    const uint8_t* q = p + 5;
    int field = 0;
    for (;;) {
        const uint8_t* before = q;
        while (is(*q, kBlank))
            ++q;
        if (startsWith(q, "?>"))
            return field > 0 ? q + 2 : nullptr;
        if (q == before)
            return nullptr;
        static const char* const names[] = {"version", "encoding", "standalone"};
        int which = -1;
        for (int i = field; i < 3 && which < 0; ++i) {
            const size_t length = std::strlen(names[i]);
            if (startsWith(q, names[i]) && !is(q[length], kNameChar)) {
                which = i;
                q += length;
            }
        }
        if (which < 0 || (field == 0 && which != 0))
            return nullptr;
        while (is(*q, kBlank))
            ++q;
        if (*q != '=')
            return nullptr;
        ++q;
        while (is(*q, kBlank))
            ++q;
        const uint8_t quote = *q;
        if (quote != '"' && quote != '\'')
            return nullptr;
        const uint8_t* value = ++q;
        while (*q != quote && is(*q, kNameChar))
            ++q;
        if (*q != quote)
            return nullptr;
        const std::string text(reinterpret_cast<const char*>(value), size_t(q - value));
        ++q;
        const bool good = which == 0   ? text == "1.0"
                          : which == 1 ? (text == "UTF-8" || text == "utf-8")
                                       : (text == "yes" || text == "no");
        if (!good)
            return nullptr;
        field = which + 1;
    }
}

void scanPiece(const char* text, size_t length, Piece& piece)
{
    const uint8_t* const base = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* const stop = base + piece.to;
    const uint8_t* const end = base + length;
    const uint8_t* p = base + piece.from;
    std::array<Open, kMaxDepth + 1> open;
    size_t depth = 0;
    const bool document = piece.document;
    if (document && p == base + (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0)
        && startsWith(p, "<?")) {
        p = declaration(p);
        if (!p)
            return;
    }
    while (p < stop) {
        if (document && depth == 0) {
            while (is(*p, kBlank))
                ++p;
            if (p >= stop)
                break;
            if (*p != '<')
                return; // text outside the root
        } else {
            for (;;) {
                while (is(*p, kText))
                    ++p;
                if (*p == '<' || *p == 0)
                    break;
                if (*p == '&') {
                    p = reference(p);
                } else if (*p == ']') {
                    p = startsWith(p, "]]>") ? nullptr : p + 1;
                } else if (*p >= 0x80) {
                    p = utf8(p);
                } else {
                    return; // a control character
                }
                if (!p)
                    return;
            }
            if (!*p) {
                if (document)
                    return;
                p = end; // the joined pieces tell
                break;
            }
            if (p >= stop)
                break;
        }
        const uint8_t c = p[1];
        if (c == '/') {
            const uint8_t* name = p + 2;
            if (depth == 0 && (document || !is(*name, kNameStart)))
                return;
            const uint8_t* q = name;
            if (depth > 0) {
                const Open& top = open[depth - 1];
                // The text ends with a 0 byte: a name that would run past it does not match.
                if (size_t(end - name) < top.length || std::memcmp(name, top.name, top.length) != 0
                    || is(name[top.length], kNameChar) || name[top.length] == ':')
                    return;
                q = name + top.length;
            } else {
                while (is(*q, kNameChar))
                    ++q;
            }
            const uint32_t nameLength = uint32_t(q - name);
            while (is(*q, kBlank))
                ++q;
            if (*q != '>')
                return;
            ++q;
            if (depth > 0) {
                --depth;
                if (open[depth].record >= 0)
                    piece.records[size_t(open[depth].record)].end = uint32_t(q - base);
                if (document && depth == 0)
                    piece.afterRoot = true;
            } else {
                piece.closed.push_back({name, nameLength, uint32_t(q - base)});
            }
            p = q;
            continue;
        }
        if (c == '!') {
            if (startsWith(p, "<!--")) {
                const uint8_t* q = find(p + 4, end, "--", 2);
                if (!q || q[2] != '>' || !validRun(p + 4, q))
                    return;
                p = q + 3;
                continue;
            }
            if (startsWith(p, "<![CDATA[") && !(document && depth == 0)) {
                const uint8_t* q = find(p + 9, end, "]]>", 3);
                if (!q || !validRun(p + 9, q))
                    return;
                p = q + 3;
                continue;
            }
            return; // a DOCTYPE
        }
        const uint8_t* name = p + 1;
        if (!is(*name, kNameStart))
            return; // a processing instruction, a blank, a ":" or a byte from 0x80
        const uint8_t* q = name + 1;
        while (is(*q, kNameChar))
            ++q;
        const uint32_t nameLength = uint32_t(q - name);
        bool empty = false;
        struct Name {
            const uint8_t* at;
            size_t length;
        };
        std::array<Name, 16> attributes; // left unset: only the first count are read
        size_t count = 0;
        for (;;) {
            const uint8_t* before = q;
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
            if (q == before || !is(*q, kNameStart) || count == attributes.size())
                return; // attributes are set apart by blanks
            const uint8_t* attribute = q;
            ++q;
            while (is(*q, kNameChar))
                ++q;
            const size_t attributeLength = size_t(q - attribute);
            if (attributeLength == 5 && std::memcmp(attribute, "xmlns", 5) == 0)
                return; // namespaces are the reader's to judge
            for (size_t i = 0; i < count; ++i) {
                if (attributes[i].length == attributeLength
                    && std::memcmp(attributes[i].at, attribute, attributeLength) == 0)
                    return;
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
                if (is(*q, kText) || *q == ']') {
                    ++q;
                } else if (*q == '&') {
                    q = reference(q);
                } else if (*q >= 0x80) {
                    q = utf8(q);
                } else {
                    return; // "<", a control character or the end
                }
                if (!q)
                    return;
            }
            ++q;
        }
        const uint32_t begin = uint32_t(p - base);
        if (depth > 0 && open[depth - 1].text)
            return; // an element inside a text the parser reads
        int32_t record = -1;
        if (depth == 0 && document) {
            // The one root, named as the parser wants it.
            if (piece.afterRoot || nameLength != sizeof(kRootName) - 1 || std::memcmp(name, kRootName, nameLength) != 0)
                return;
            piece.root = begin;
        } else if (depth == 0) {
            piece.openedUnder.push_back(uint32_t(piece.closed.size()));
        }
        if (nameLength == sizeof(kInfoName) - 1 && std::memcmp(name, kInfoName, nameLength) == 0) {
            Record r;
            r.begin = begin;
            r.end = empty ? uint32_t(q - base) : 0;
            if (depth > 0) {
                r.parent = open[depth - 1].begin;
            } else if (!document) {
                r.parent = kBefore;
                r.closedBefore = uint32_t(piece.closed.size());
            }
            record = int32_t(piece.records.size());
            piece.records.push_back(r);
        }
        if (empty) {
            if (document && depth == 0)
                piece.afterRoot = true;
        } else {
            if (depth == open.size())
                return;
            open[depth++] = {name, nameLength, begin, record, readAsText(name, nameLength)};
            piece.deepest = std::max(piece.deepest, long(depth) - long(piece.closed.size()));
        }
        p = q;
    }
    piece.open.assign(open.begin(), open.begin() + long(depth));
    piece.ok = p == stop;
}

struct Joiner {
    std::vector<Open> open;
    std::vector<std::vector<Record>*> owners;

    bool join(Piece& piece, uint32_t& restartAt, uint32_t& recordsKept)
    {
        const size_t depthBefore = open.size();
        if (long(depthBefore) + piece.deepest > kMaxDepth)
            return false;
        const std::vector<Open> before = open;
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
        for (const uint32_t closedBefore : piece.openedUnder) {
            if (restartAt && closedBefore >= depthBefore)
                break;
            if (closedBefore >= depthBefore || before[depthBefore - 1 - closedBefore].text)
                return false;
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
                r.parent = before[depthBefore - 1 - r.closedBefore].begin;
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

uint32_t cutAfter(const char* text, size_t length, size_t from)
{
    const auto* base = reinterpret_cast<const uint8_t*>(text);
    for (size_t i = from; i + 1 < length; ++i) {
        if (base[i] == '<' && (base[i + 1] == '/' || is(base[i + 1], kNameStart)))
            return uint32_t(i);
    }
    return uint32_t(length);
}

bool check(const char* text, size_t length, unsigned pieceCount, ZozuDescriptionCheck& out)
{
    const uint32_t start = length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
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
            restartAt = pieces[i].from;
        } else if (!pieces[i].ok || !joiner.join(pieces[i], restartAt, kept[i])) {
            return false;
        }
        if (restartAt) {
            // After the root, at the document level: read the rest again knowing that.
            pieces.resize(i + 2);
            kept.resize(i + 2, 0);
            Piece& rest = pieces[i + 1];
            rest = Piece();
            rest.from = restartAt;
            rest.to = uint32_t(length);
            rest.document = true;
            rest.afterRoot = true;
            scanPiece(text, length, rest);
            if (!rest.ok || !rest.open.empty())
                return false;
            kept[i + 1] = uint32_t(rest.records.size());
            break;
        }
    }
    if (!joiner.open.empty() || pieces[0].root == kDocument)
        return false;
    const uint32_t root = pieces[0].root;
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t k = 0; k < kept[i]; ++k) {
            const Record& r = pieces[i].records[k];
            if (r.parent != root)
                continue;
            if (r.end <= r.begin)
                return false;
            out.infos.push_back({r.begin, r.end});
        }
    }
    return true;
}

} // namespace

bool CheckZozuDescription(const char* text, size_t length, unsigned maxThreads, ZozuDescriptionCheck& out,
                          size_t minPiece)
{
    out = ZozuDescriptionCheck();
    if (!text || length == 0 || length >= kBefore || text[length] != 0 || std::memchr(text, 0, length))
        return false;
    const unsigned pieces = unsigned(
        std::clamp<size_t>(length / std::max<size_t>(minPiece, 1), 1, std::max(1u, maxThreads)));
    if (check(text, length, pieces, out))
        return true;
    out = ZozuDescriptionCheck();
    return pieces > 1 && check(text, length, 1, out);
}
