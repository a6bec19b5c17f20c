/*
 * Reads an ExtendInfo XML document into a few plain fields and a list of pages with their
 * clickable outlines. The constructor hands the bytes to the base parser, and parse() then works
 * on the m_document it left. parse() fills the top-level fields first, then walks Pages, and
 * readHotlink() builds one link with its paths and points.
 */
#include "ZOZUExtendInfo.h"

#include "ZAVMisc.h"

using tinyxml2::XMLElement;

ZOZUExtendInfo::ZOZUExtendInfo(const char* bytes, size_t length) : ZAVXMLParser(bytes, length) {}

bool ZOZUExtendInfo::parse()
{
    if (!m_loaded)
        return false;
    const XMLElement* root = m_document.FirstChildElement("ExtendInfo");
    if (!root)
        return false;
    // Applied in byte order: with both elements present the text of "Vertion" is kept.
    m_fieldMap = {{"CompletenessFlag", &CompletenessFlag}, {"FromMaker", &FromMaker},
                  {"TotalCodes", &TotalCodes}, {"Version", &Version}, {"Vertion", &Version}};
    fillMappedFields(root);
    // The map points at members of this object and serves only the one fill above.
    m_fieldMap.clear();
    const XMLElement* pagesNode = root->FirstChildElement("Pages");
    // The mapped fields are already filled here, so they keep their values even though the result
    // is false.
    if (!pagesNode) {
        ZAV_DEBUG("Unable to get Pages node\n");
        return false;
    }
    for (const XMLElement* e = pagesNode->FirstChildElement("Page"); e; e = e->NextSiblingElement("Page")) {
        Page page;
        page.pageno = attributeOf(e, "pageno");
        page.pageImg = attributeOf(e->FirstChildElement("PageImg"), "path");
        const XMLElement* list = e->FirstChildElement("Hotlinks");
        // A page without a Hotlinks element is still stored, with an empty link list.
        for (const XMLElement* h = list ? list->FirstChildElement("Hotlink") : nullptr; h;
             h = h->NextSiblingElement("Hotlink"))
            page.hotlinks.push_back(readHotlink(h));
        ZAV_DEBUG("pageImg: %s, hotlinks.size: %d\n", page.pageImg.c_str(), int(page.hotlinks.size()));
        pages.push_back(std::move(page));
    }
    return true;
}

ZOZUExtendInfo::Hotlink ZOZUExtendInfo::readHotlink(const XMLElement* element)
{
    Hotlink hotlink;
    hotlink.onCode = childText(element, "OnCode");
    const XMLElement* paths = element->FirstChildElement("Paths");
    // A link without Paths keeps its OnCode and gets no outline.
    for (const XMLElement* p = paths ? paths->FirstChildElement("Path") : nullptr; p;
         p = p->NextSiblingElement("Path")) {
        Path path;
        for (const XMLElement* q = p->FirstChildElement("Point"); q; q = q->NextSiblingElement("Point")) {
            path.push_back(Point{attributeOf(q, "x1"), attributeOf(q, "y1"), attributeOf(q, "x2"),
                                 attributeOf(q, "y2"), attributeOf(q, "x3"), attributeOf(q, "y3")});
        }
        ZAV_DEBUG("suffix: %s, point.size: %d\n", hotlink.onCode.c_str(), int(path.size()));
        hotlink.paths.push_back(std::move(path));
    }
    ZAV_DEBUG("suffix: %s, path.points.size: %d\n", hotlink.onCode.c_str(), int(hotlink.paths.size()));
    return hotlink;
}
