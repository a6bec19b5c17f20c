/*
 * Reads a parsed libxml2 tree into standard types: one helper lists a node's direct element
 * children in document order, the other copies out a node's text.
 */
#pragma once

// Reading written XML back with libxml2.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <string>
#include <vector>

namespace pdftest {

inline std::vector<xmlNodePtr> Elements(xmlNodePtr parent)
{
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr n = parent ? parent->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE)
            out.push_back(n);
    return out;
}

inline std::string Text(xmlNodePtr node)
{
    // xmlNodeGetContent returns an allocated copy that the caller owns, hence the copy before
    // xmlFree.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

} // namespace pdftest
