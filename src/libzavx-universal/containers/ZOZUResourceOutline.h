#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the parts of a code-resource description lie in its text, found by one pass over the
// text without building a document, so that a code can be answered from its own Link element.
//
// The pass accepts only text that tinyxml2, as the readers use it (entities processed, whitespace
// kept), parses without an error into the same element tree; it declines everything it does not
// follow exactly (a DOCTYPE, a space after "<", an end tag with attributes, text or CDATA at the
// document level, a 0 byte, deep nesting, ...), and whatever it declines is read as a whole
// document, so a declined text costs time but never changes an answer.
struct ZOZUResourceOutline {
    struct Span {
        uint32_t begin = 0; // offset of the element's "<"
        uint32_t end = 0;   // offset after its last ">"
    };
    // A Link or Resource element, and the text of its first ZAVCode or UUID child. plainKey: the
    // text is the bytes of key as they stand (no entity, no carriage return, no comment or CDATA
    // before the end tag); otherwise only reading the element tells its text.
    struct Item {
        Span span;
        Span key;
        bool plainKey = false;
    };

    bool hasInfo = false;
    Span info;                   // the root's first ZAVCodeResourcesInfo child
    std::vector<Item> links;     // Link children of the root's first Links child, in document order
    std::vector<Item> resources; // Resource children of the root's first Resources child
};

// Outlines text[0, length); text[length] must be a 0 byte. False: the text is not known to
// parse (or has no "ZAVCodeResources" root); read it as a whole document instead. A text of
// several times minPiece bytes is cut into up to maxThreads pieces scanned at once.
constexpr size_t kOutlineMinPiece = size_t(1) << 20;
bool outlineCodeResources(const char* text, size_t length, unsigned maxThreads, ZOZUResourceOutline& out,
                          size_t minPiece = kOutlineMinPiece);
