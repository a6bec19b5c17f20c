#pragma once

#include "libpdflinks/PdfLinks.h"

#include <libxml/tree.h>
#include <string>

namespace pdflinks {

// Builds the "HotAreaList" document and saves it whole on every write. libxml2's process-wide
// settings are left alone: other parts of the process (the media player's demuxers) share it.
class TXmlWriter
{
public:
    // Null when the document cannot be created.
    static TXmlWriter* Create(const std::string& path);
    ~TXmlWriter();
    TXmlWriter(const TXmlWriter&) = delete;
    TXmlWriter& operator=(const TXmlWriter&) = delete;

    // Bytes saved, -1 when building or saving failed.
    int WriteArea(const ZavHotArea& area);
    int WriteList(const ZavHotList& list);

private:
    TXmlWriter(const std::string& path, xmlDocPtr document) : m_path(path), m_document(document) {}

    bool AddComments();
    bool SetRoot(xmlNodePtr root);
    static xmlNodePtr BuildArea(const ZavHotArea& area);
    static bool AddPaths(xmlNodePtr paths, const ZavHotArea& area);
    int Save();

    std::string m_path;
    xmlDocPtr m_document = nullptr;
};

} // namespace pdflinks
