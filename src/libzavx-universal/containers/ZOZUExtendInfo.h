#pragma once

#include "libzavx-universal/containers/ZAVXMLParser.h"

#include <string>
#include <vector>

// Reader of "ZOZU/ExtendInfo.xml": the printed pages, each with its page image and the hot
// links (code and outline) on it. Texts are kept as written; parsed once, read-only afterwards.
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

    std::string Version;
    std::string CompletenessFlag;
    std::string FromMaker;
    std::string TotalCodes;
    std::vector<Page> pages;

private:
    static Hotlink readHotlink(const tinyxml2::XMLElement* element);
};
