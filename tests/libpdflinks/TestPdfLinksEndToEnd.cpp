// A book read, parsed and written as XML: the XML holds the records the book was made with.
#include "tests/libpdflinks/PdfLinksTestSupport.h"
#include "tests/libpdflinks/XmlTestSupport.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

using namespace pdftest;

namespace {

// The "Points" text a path of the JSON records should give: anchor, left, right per point.
std::string PointsText(const QJsonArray& path)
{
    std::string text;
    for (const QJsonValue& value : path) {
        const QJsonArray p = value.toArray();
        for (int i : {5, 6, 1, 2, 3, 4})
            text += std::to_string(p.at(i).toInt()) + ",";
        text += "\n";
    }
    return text;
}

// Version 2 data has no leader numbers, so they read as 0.
void CheckArea(xmlNodePtr area, const QJsonObject& record, bool withLeaders)
{
    const std::vector<xmlNodePtr> fields = Elements(area);
    ASSERT_EQ(fields.size(), 6u);
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "%05llu",
                  static_cast<unsigned long long>(record.value(QStringLiteral("suffix")).toDouble()));
    EXPECT_EQ(Text(fields[0]), suffix);
    const char* numbers[] = {"pageNo", "fillRule", "leaderFirst", "leaderLast"};
    for (int i = 0; i < 4; ++i) {
        const double value = i >= 2 && !withLeaders ? 0 : record.value(QLatin1String(numbers[i])).toDouble();
        EXPECT_EQ(Text(fields[i + 1]), std::to_string(static_cast<unsigned long long>(value)));
    }
    const QJsonArray paths = record.value(QStringLiteral("paths")).toArray();
    const std::vector<xmlNodePtr> pathNodes = Elements(fields[5]);
    ASSERT_EQ(pathNodes.size(), static_cast<size_t>(paths.size()));
    for (int p = 0; p < paths.size(); ++p)
        EXPECT_EQ(Text(Elements(pathNodes[p]).at(0)), PointsText(paths.at(p).toArray()));
}

} // namespace

TEST(TestPdfLinksEndToEnd, BookToXml)
{
    for (const char* name : {"flate", "v2", "objstream"}) {
        SCOPED_TRACE(name);
        const TExpectation expected = Expectation(name);
        const TReadResult read = ReadBook(BookPath(name), nullptr);
        ASSERT_EQ(read.copied, 1);
        ZavParser* parser = OpenParser();
        ZavHotList list{0, 0, nullptr};
        ASSERT_EQ(ParseHotlink(parser, reinterpret_cast<const unsigned char*>(read.block.data()), read.size, &list,
                               &read.version),
                  1);
        CloseParser(parser);
        ASSERT_EQ(list.count, expected.records.size());
        EXPECT_EQ(EncodeList(list, read.version >= 3), read.block);

        const std::string path = std::string(std::getenv("TMPDIR")) + "/" + name + ".xml";
        ZavDataWriter* writer = OpenZAVDataWriter(path.c_str(), 0);
        EXPECT_GT(WriteZAVData(writer, &list, 0, 2), 0);
        CloseZAVDataWriter(writer);
        ZavFreeHotList(&list);

        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
        ASSERT_NE(doc, nullptr);
        const std::vector<xmlNodePtr> areas = Elements(xmlDocGetRootElement(doc));
        ASSERT_EQ(areas.size(), static_cast<size_t>(expected.records.size()));
        for (size_t i = 0; i < areas.size(); ++i)
            CheckArea(areas[i], expected.records.at(static_cast<int>(i)).toObject(), read.version >= 3);
        xmlFreeDoc(doc);
    }
}
