#pragma once

#include "libzavx-universal/containers/ZAVXMLParser.h"

#include <string>
#include <unordered_map>
#include <vector>

// Reader of "ZOZU/ExtendInfo.xml": the printed pages, each with its page image and the hot
// links (code and outline) on it. Texts are kept as written; parsed once, read-only afterwards
// (the lookups answer from indexes made by parse()).
class ZOZUExtendInfo : public ZAVXMLParser
{
public:
    struct Point {
        std::string x1, y1, x2, y2, x3, y3;
    };
    using Path = std::vector<Point>;
    struct Hotlink {
        std::string onCode;
        std::vector<Path> paths;
    };
    struct Page {
        std::string pageno;
        std::string pageImg;
        std::vector<Hotlink> hotlinks;
    };

    ZOZUExtendInfo(const char* bytes, size_t length);

    bool parse();
    // The first page of the number text, and the first hot link of the code on the page at an
    // index of pages; null when there is none.
    const Page* findPage(const std::string& pageno, size_t* index) const;
    const Hotlink* findHotlink(size_t page, const std::string& code) const;

    std::string Version;
    std::string CompletenessFlag;
    std::string FromMaker;
    std::string TotalCodes;
    std::vector<Page> pages;

private:
    static Hotlink readHotlink(const tinyxml2::XMLElement* element);
    void buildIndexes();

    std::unordered_map<std::string, size_t> m_pageAt;
    std::vector<std::unordered_map<std::string, size_t>> m_hotlinkAt; // one per page
};
