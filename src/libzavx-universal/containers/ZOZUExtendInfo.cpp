/*
 * Reads the pages of an XML description with their hotlinks and path points, and finds them again
 * by page number and code. parse() fills the header fields, collects the pages and then builds the
 * indexes. A lookup takes two steps: findPage yields a page and its position, and findHotlink uses
 * that position to search within the page. Both return pointers into pages, so that vector must
 * stay unchanged after parse().
 */
#include "libzavx-universal/containers/ZOZUExtendInfo.h"

#include "libzavx-universal/ZAVMisc.h"

using tinyxml2::XMLElement;

ZOZUExtendInfo::ZOZUExtendInfo(const char* bytes, size_t length) : ZAVXMLParser(bytes, length) {}

bool ZOZUExtendInfo::parse()
{
    const XMLElement* root = rootElement("ExtendInfo");
    if (!root)
        return false;
    // Applied in byte order: with both elements present the text of "Vertion" is kept.
    m_fieldMap = {{"CompletenessFlag", &CompletenessFlag},
                  {"FromMaker", &FromMaker},
                  {"TotalCodes", &TotalCodes},
                  {"Version", &Version},
                  {"Vertion", &Version}};
    fillMappedFields(root);
    m_fieldMap.clear();
    const XMLElement* pagesNode = root->FirstChildElement("Pages");
    // The header fields are already filled when this fails, but there are no pages and the lookups
    // find nothing.
    if (!pagesNode) {
        ZAV_DEBUG("Unable to get Pages node\n");
        return false;
    }
    for (const XMLElement* e = pagesNode->FirstChildElement("Page"); e; e = e->NextSiblingElement("Page")) {
        Page page;
        page.pageno = attributeOf(e, "pageno");
        page.pageImg = attributeOf(e->FirstChildElement("PageImg"), "path");
        for (const XMLElement* h = firstListItem(e, "Hotlinks", "Hotlink"); h; h = h->NextSiblingElement("Hotlink"))
            page.hotlinks.push_back(readHotlink(h));
        ZAV_DEBUG("pageImg: %s, hotlinks.size: %d\n", page.pageImg.c_str(), int(page.hotlinks.size()));
        pages.push_back(std::move(page));
    }
    buildIndexes();
    return true;
}

void ZOZUExtendInfo::buildIndexes()
{
    m_pageAt.clear();
    // Each page gets a map of its own, so the same code may lead to different hotlinks on
    // different pages.
    m_hotlinkAt.assign(pages.size(), {});
    for (size_t i = 0; i < pages.size(); ++i) {
        // emplace keeps the first entry, so a repeated page number, or a repeated code within a
        // page, stays in pages but is not found by lookup.
        m_pageAt.emplace(pages[i].pageno, i);
        for (size_t k = 0; k < pages[i].hotlinks.size(); ++k)
            m_hotlinkAt[i].emplace(pages[i].hotlinks[k].onCode, k);
    }
}

// index must not be null; it is written only when the page is found.
const ZOZUExtendInfo::Page* ZOZUExtendInfo::findPage(const std::string& pageno, size_t* index) const
{
    const auto found = m_pageAt.find(pageno);
    if (found == m_pageAt.end())
        return nullptr;
    *index = found->second;
    return &pages[found->second];
}

const ZOZUExtendInfo::Hotlink* ZOZUExtendInfo::findHotlink(size_t page, const std::string& code) const
{
    // Covers positions past the last page and calls made before parse(), when there are no maps
    // yet.
    if (page >= m_hotlinkAt.size())
        return nullptr;
    const auto found = m_hotlinkAt[page].find(code);
    return found != m_hotlinkAt[page].end() ? &pages[page].hotlinks[found->second] : nullptr;
}

ZOZUExtendInfo::Hotlink ZOZUExtendInfo::readHotlink(const XMLElement* element)
{
    Hotlink hotlink;
    hotlink.onCode = childText(element, "OnCode");
    for (const XMLElement* p = firstListItem(element, "Paths", "Path"); p; p = p->NextSiblingElement("Path")) {
        Path path;
        for (const XMLElement* q = p->FirstChildElement("Point"); q; q = q->NextSiblingElement("Point")) {
            // Coordinates are kept as text, and a missing attribute becomes an empty string, so a
            // point is stored even when it is incomplete.
            path.push_back(Point{attributeOf(q, "x1"), attributeOf(q, "y1"), attributeOf(q, "x2"), attributeOf(q, "y2"),
                                 attributeOf(q, "x3"), attributeOf(q, "y3")});
        }
        ZAV_DEBUG("suffix: %s, point.size: %d\n", hotlink.onCode.c_str(), int(path.size()));
        hotlink.paths.push_back(std::move(path));
    }
    ZAV_DEBUG("suffix: %s, path.points.size: %d\n", hotlink.onCode.c_str(), int(hotlink.paths.size()));
    return hotlink;
}
