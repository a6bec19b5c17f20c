/*
 * Parses a byte buffer into a tinyxml2 tree in the constructor and gives derived readers
 * null-tolerant helpers over that tree. A reader asks for its root element by name, then fills
 * mapped string fields or walks lists from there. A missing element travels through the helpers as
 * a null pointer and ends as an empty string or an empty list, so calls can be chained without
 * checks. The element pointers belong to m_document and must not outlive the parser.
 */
#include "libzavx-universal/containers/ZAVXMLParser.h"

using tinyxml2::XMLElement;

ZAVXMLParser::ZAVXMLParser(const char* bytes, size_t length) : m_document(true, tinyxml2::PRESERVE_WHITESPACE)
{
    m_loaded = bytes && length > 0 && m_document.Parse(bytes, length) == tinyxml2::XML_SUCCESS;
}

ZAVXMLParser::~ZAVXMLParser() = default;

const XMLElement* ZAVXMLParser::rootElement(const char* name) const
{
    return m_loaded ? m_document.FirstChildElement(name) : nullptr;
}

const XMLElement* ZAVXMLParser::firstListItem(const XMLElement* element, const char* listName, const char* itemName)
{
    const XMLElement* list = element ? element->FirstChildElement(listName) : nullptr;
    return list ? list->FirstChildElement(itemName) : nullptr;
}

void ZAVXMLParser::fillMappedFields(const XMLElement* node)
{
    if (!node)
        return;
    for (const auto& [name, field] : m_fieldMap) {
        const XMLElement* child = node->FirstChildElement(name.c_str());
        // The first child node has to be text. An empty element, or one that begins with a comment
        // or a nested element, leaves the field at its former value.
        if (child && child->FirstChild() && child->FirstChild()->ToText())
            *field = child->FirstChild()->Value();
    }
}

std::string ZAVXMLParser::textOf(const XMLElement* element)
{
    const char* text = element ? element->GetText() : nullptr;
    return text ? std::string(text) : std::string();
}

std::string ZAVXMLParser::childText(const XMLElement* parent, const char* name)
{
    return parent ? textOf(parent->FirstChildElement(name)) : std::string();
}

std::string ZAVXMLParser::attributeOf(const XMLElement* element, const char* name)
{
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? std::string(value) : std::string();
}

std::vector<std::string> ZAVXMLParser::readTextList(const XMLElement* element, const char* listName,
                                                    const char* itemName)
{
    std::vector<std::string> texts;
    for (const XMLElement* item = firstListItem(element, listName, itemName); item;
         item = item->NextSiblingElement(itemName)) {
        std::string text = textOf(item);
        if (!text.empty())
            texts.push_back(std::move(text));
    }
    return texts;
}
