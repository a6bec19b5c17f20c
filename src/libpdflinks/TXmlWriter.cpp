/*
 * Turns hot areas into an XML tree with libxml2 and saves it over the target path. One document
 * lives as long as the writer: WriteArea and WriteList each add the explanatory comments, put in a
 * new root and call Save, which returns the byte count or -1. A node belongs to the function that
 * built it until it is linked into the tree; from then on its parent, and finally the document
 * freed in the destructor, owns it.
 */
#include "libpdflinks/TXmlWriter.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <libxml/parser.h>
#include <libxml/xmlsave.h>
#include <string>

namespace pdflinks {

namespace {

const char* const kOrderComment =
    "Order: anchorPointX, anchorPointY, leftDirPointX, leftDirPointY, rightDirPointX, rightDirPointY";
const char* const kFillRuleComment = "FillRule: WindingFill = 0, OddEvenFill = 1";

const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// format must take exactly one unsigned. "%05u" pads 42 to 00042 and leaves longer numbers whole;
// the longest, 4294967295, fills 11 of the 16 bytes with its terminator.
bool AddNumber(xmlNodePtr parent, const char* name, const char* format, unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof(text), format, value);
    return xmlNewTextChild(parent, nullptr, X(name), X(text)) != nullptr;
}

std::string PointsText(const ZavHotPath& path)
{
    std::string text;
    // Six numbers of at most 11 characters, six commas, a newline and the terminator make 74
    // bytes, so no line is cut.
    char line[80];
    // Null points or a count of zero or less give an empty text.
    for (int k = 0; k < path.pointCount && path.points; ++k) {
        const ZavHotPoint& p = path.points[k];
        std::snprintf(line, sizeof(line), "%d,%d,%d,%d,%d,%d,\n", p.anchorPointX, p.anchorPointY, p.leftDirPointX,
                      p.leftDirPointY, p.rightDirPointX, p.rightDirPointY);
        text += line;
    }
    return text;
}

} // namespace

// The caller owns the writer and must delete it; null means libxml2 could not make the document.
TXmlWriter* TXmlWriter::Create(const std::string& path)
{
    xmlInitParser();
    xmlDocPtr document = xmlNewDoc(X("1.0"));
    if (!document)
        return nullptr;
    return new TXmlWriter(path, document);
}

TXmlWriter::~TXmlWriter()
{
    xmlFreeDoc(m_document);
}

int TXmlWriter::WriteArea(const ZavHotArea& area)
{
    // The order matters: BuildArea runs only once the comments are in. If it returns null, SetRoot
    // refuses it, the old root stays and nothing is saved.
    if (!AddComments() || !SetRoot(BuildArea(area)))
        return -1;
    return Save();
}

int TXmlWriter::WriteList(const ZavHotList& list)
{
    xmlNodePtr root = xmlNewDocNode(m_document, nullptr, X("HotAreaList"), nullptr);
    if (!root || !AddComments() || !SetRoot(root))
        return -1;
    for (int i = 0; i < list.count && list.items; ++i) {
        xmlNodePtr area = BuildArea(list.items[i]);
        // An area that was not linked is still ours to free, and xmlFreeNode accepts null. The
        // root already belongs to the document and must not be freed here.
        if (!area || !xmlAddChild(root, area)) {
            xmlFreeNode(area);
            return -1;
        }
    }
    return Save();
}

bool TXmlWriter::AddComments()
{
    // Each write's comments go before the root, after those of earlier writes.
    xmlNodePtr root = xmlDocGetRootElement(m_document);
    for (const char* text : {kOrderComment, kFillRuleComment}) {
        xmlNodePtr comment = xmlNewDocComment(m_document, X(text));
        if (!comment)
            return false;
        // Before the first write there is no root, so the comments are appended to the document
        // itself; libxml2 lets a document stand as a parent node. Inserting each directly before
        // the root keeps the two in order.
        if (!(root ? xmlAddPrevSibling(root, comment)
                   : xmlAddChild(reinterpret_cast<xmlNodePtr>(m_document), comment))) {
            xmlFreeNode(comment);
            return false;
        }
    }
    return true;
}

bool TXmlWriter::SetRoot(xmlNodePtr root)
{
    if (!root)
        return false;
    // libxml2 puts the new root in the old one's place, behind the comments, and hands the old one
    // back for the caller to free.
    xmlNodePtr old = xmlDocSetRootElement(m_document, root);
    if (old) {
        xmlUnlinkNode(old);
        xmlFreeNode(old);
    }
    return true;
}

xmlNodePtr TXmlWriter::BuildArea(const ZavHotArea& area)
{
    xmlNodePtr element = xmlNewNode(nullptr, X("HotArea"));
    if (!element)
        return nullptr;
    // Unsigned forms: values from 2^31 are numbers of the data, not negative ones.
    const bool ok = AddNumber(element, "Suffix", "%05u", area.suffix) && AddNumber(element, "PageNo", "%u", area.pageNo)
                    && AddNumber(element, "FillRule", "%u", area.fillRule)
                    && AddNumber(element, "LeaderFirst", "%u", area.leaderFirst)
                    && AddNumber(element, "LeaderLast", "%u", area.leaderLast);
    xmlNodePtr paths = ok ? xmlNewChild(element, nullptr, X("Paths"), nullptr) : nullptr;
    if (!paths || !AddPaths(paths, area)) {
        // Frees the children attached so far as well, including a half-filled Paths, so AddPaths
        // can return false without cleaning up.
        xmlFreeNode(element);
        return nullptr;
    }
    return element;
}

bool TXmlWriter::AddPaths(xmlNodePtr paths, const ZavHotArea& area)
{
    for (int p = 0; p < area.pathCount && area.paths; ++p) {
        const ZavHotPath& path = area.paths[p];
        xmlNodePtr pathNode = xmlNewChild(paths, nullptr, X("Path"), nullptr);
        xmlNodePtr points = pathNode ? xmlNewChild(pathNode, nullptr, X("Points"), nullptr) : nullptr;
        if (!points)
            return false;
        // Null points are written as size 0, to agree with the empty text PointsText gives for
        // them.
        const std::string size = std::to_string(path.points ? path.pointCount : 0);
        const std::string text = PointsText(path);
        if (!xmlNewProp(points, X("size"), X(size.c_str())))
            return false;
        if (!text.empty())
            xmlNodeAddContent(points, X(text.c_str()));
    }
    return true;
}

int TXmlWriter::Save()
{
    // Saved to a new file beside the old one and renamed over it, so a failed save keeps the old.
    namespace fs = std::filesystem;
    std::string temporary;
    FILE* file = nullptr;
    for (int i = 0; i < 100 && !file; ++i) {
        temporary = m_path + ".~" + std::to_string(i) + ".tmp";
        // The x mode fails if the name exists, so neither a leftover nor another writer's
        // temporary is overwritten. For a.xml the names tried are a.xml.~0.tmp, a.xml.~1.tmp and
        // so on; an error other than an existing file ends the search at once.
        file = std::fopen(temporary.c_str(), "wbx");
        if (!file && errno != EEXIST)
            return -1;
    }
    if (!file)
        return -1;
    // xmlSaveFormatFileTo closes the output buffer but not the FILE beneath it, which is flushed
    // and closed here.
    xmlOutputBufferPtr output = xmlOutputBufferCreateFile(file, nullptr);
    int written = output ? xmlSaveFormatFileTo(output, m_document, "UTF-8", 1) : -1;
    // Buffered data may fail to reach a full disk only at the flush or the close, so both can
    // still turn the save into a failure before the rename.
    if (std::fflush(file) != 0 || std::ferror(file))
        written = -1;
    if (std::fclose(file) != 0)
        written = -1;
    std::error_code error;
    if (written >= 0) {
        std::error_code missing;
        const fs::file_status old = fs::status(m_path, missing);
        // The rename would otherwise replace the old file's permissions with those of the new one.
        // If they cannot be set, the rename is skipped and the old file stays.
        if (fs::exists(old))
            fs::permissions(temporary, old.permissions(), error);
        if (!error)
            fs::rename(temporary, m_path, error);
    }
    if (written < 0 || error) {
        // error is reused only to keep remove from throwing; the result is -1 whatever it holds.
        fs::remove(temporary, error);
        return -1;
    }
    return written;
}

} // namespace pdflinks
