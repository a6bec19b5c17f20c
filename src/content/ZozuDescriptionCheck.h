#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A check of a code-resource description ("ZOZU/ZAVCode_Resources.xml") that the main program's
// parser (TZozuDescriptionFileParser, over QXmlStreamReader) would read without an error, done by
// one pass over the bytes without reading the document, so that a large book opens without its
// links being read (they are read when first asked for).
//
// The pass accepts a subset of well-formed XML it follows exactly, and declines the rest, which
// the caller then reads whole: a UTF-8 text (valid sequences, XML characters only) with at most a
// leading declaration of version 1.0 in UTF-8, one root element named "ZAVCodeResources",
// comments without "--", CDATA, the five named and numeric character references, ASCII names
// without ":", attributes set apart by blanks and given once, no DOCTYPE, no processing
// instruction, no "]]>" in text, and no element inside an element the parser reads as text
// (ZAVCode, ResourceRef, UUID, Path and the other texts of the description).
struct ZozuDescriptionCheck {
    struct Span {
        uint32_t begin = 0; // offset of the element's "<"
        uint32_t end = 0;   // offset after its last ">"
    };
    // The root's "ZAVCodeResourcesInfo" children, in document order.
    std::vector<Span> infos;
};

constexpr size_t kDescriptionCheckMinPiece = size_t(1) << 20;

// Checks text[0, length); text[length] must be a 0 byte. A text of several times minPiece bytes
// is cut into up to maxThreads pieces checked at once. False: not known to read without an error.
bool CheckZozuDescription(const char* text, size_t length, unsigned maxThreads, ZozuDescriptionCheck& out,
                          size_t minPiece = kDescriptionCheckMinPiece);
