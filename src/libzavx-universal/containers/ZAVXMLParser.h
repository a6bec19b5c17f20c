#pragma once

#include <tinyxml2.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// Base of the container description readers: the document parsed from a member's bytes with
// entities processed and whitespace kept, so texts compare exactly as they stand.
class ZAVXMLParser
{
public:
    ZAVXMLParser(const char* bytes, size_t length);
    virtual ~ZAVXMLParser();
    ZAVXMLParser(const ZAVXMLParser&) = delete;
    ZAVXMLParser& operator=(const ZAVXMLParser&) = delete;

    // The bytes parsed as XML without an error.
    bool loaded() const { return m_loaded; }

protected:
    // The document's root element of that name; none when the bytes did not load.
    const tinyxml2::XMLElement* rootElement(const char* name) const;
    // The first itemName child of element's first listName child; none when either is missing.
    static const tinyxml2::XMLElement* firstListItem(const tinyxml2::XMLElement* element, const char* listName,
                                                     const char* itemName);
    // For each mapped name, in byte order: the text of node's first child element of that name,
    // when it has one, replaces the field.
    void fillMappedFields(const tinyxml2::XMLElement* node);
    static std::string textOf(const tinyxml2::XMLElement* element);
    static std::string childText(const tinyxml2::XMLElement* parent, const char* name);
    static std::string attributeOf(const tinyxml2::XMLElement* element, const char* name);
    // Texts of the itemName children of element's first listName child; empty texts skipped.
    static std::vector<std::string> readTextList(const tinyxml2::XMLElement* element, const char* listName,
                                                 const char* itemName);

    tinyxml2::XMLDocument m_document;
    bool m_loaded = false;
    std::map<std::string, std::string*> m_fieldMap;
};
