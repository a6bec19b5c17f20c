/*
 * Tests how hot areas get from a book's link data or from an XML file into TPdfSourceData records.
 * A stored point becomes three output points, and y is flipped against the page height, because
 * the records count from the bottom and the output from the top. The layout supplies the page
 * sizes, so it must have its rectangles before a loader runs, and it is declared first so that it
 * outlives the model holding its address. Further cases cover short reads, empty input and areas
 * with too many points.
 */
#include "pdf/TLocalFile.h"
#include "pdf/TPdfHotAreaModel.h"
#include "pdf/TPdfHotAreaXmlLoader.h"
#include "pdf/TPdfLinkDataReader.h"
#include "pdf/TPdfPageLayout.h"
#include "tests/pdf/TReaderBooks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

namespace {

// Reads one byte less than asked, as a source cut short would.
class TShortFile : public TLocalFile
{
public:
    using TLocalFile::TLocalFile;
    qint64 ReadAt(qint64 pos, char* data, qint64 size) override
    {
        const qint64 n = TLocalFile::ReadAt(pos, data, size);
        // A read of 16 bytes reports 15, while 0 and -1 pass through, so end of file and errors
        // keep their meaning.
        return n > 0 ? n - 1 : n;
    }
};

QJsonArray Point(int x, int y, int ax, int ay)
{
    // A stored point has a leading 1 and three coordinate pairs. The first two pairs are equal
    // here and the last may differ, which lets a test tell which pair ended up where.
    return QJsonArray{1, x, y, x, y, ax, ay};
}

QJsonObject Area(int suffix, int pageNo, const QJsonArray& paths)
{
    // pageNo counts from 1, while Page() on the loaded record counts from 0.
    return QJsonObject{{QStringLiteral("suffix"), suffix},
                       {QStringLiteral("pageNo"), pageNo},
                       {QStringLiteral("fillRule"), 0},
                       {QStringLiteral("paths"), paths}};
}

} // namespace

class TestPdfHotAreas : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    QString Make(const QString& name, const QJsonObject& description);
    static TPdfPageLayout Layout(int pages, double height);

private slots:
    void noLinkData();
    void areasFromBook();
    void shortBlockReadFails();
    void emptyList();
    void hostileAreasAreBounded_data();
    void hostileAreasAreBounded();
    void xmlLoader();
};

QString TestPdfHotAreas::Make(const QString& name, const QJsonObject& description)
{
    return TReaderBooks::MakeIn(mDir, name, description);
}

TPdfPageLayout TestPdfHotAreas::Layout(int pages, double height)
{
    TPdfPageLayout layout;
    QList<QRectF> rects;
    // The rectangles are unzoomed page sizes; the height is what the y flip subtracts from.
    for (int i = 0; i < pages; ++i)
        rects << QRectF(0, 0, 612, height);
    layout.SetPageRects(rects);
    return layout;
}

void TestPdfHotAreas::noLinkData()
{
    const QString path = Make(QStringLiteral("plain"), QJsonObject{{QStringLiteral("pageCount"), 2}});
    QVERIFY(!path.isEmpty());
    TLocalFile file(path);
    TPdfPageLayout layout = Layout(2, 800);
    TPdfHotAreaModel model(&layout);
    // A book without link data makes Load return false and leaves the list empty.
    QVERIFY(!model.Load(path, &file));
    QVERIFY(model.SourceList().isEmpty());
}

void TestPdfHotAreas::areasFromBook()
{
    const QJsonArray square{QJsonArray{Point(100, 100, 10, 20), Point(200, 100, 200, 100), Point(200, 200, 200, 200),
                                       Point(100, 200, 100, 200)}};
    const QJsonArray single{QJsonArray{Point(5, 5, 5, 5)}};
    // The book has two pages, so the areas on page 0 and page 3 are dropped, and those with suffix
    // 7 and 10 remain in their stored order.
    const QJsonArray records{Area(7, 1, square), Area(8, 0, square), Area(9, 3, square), Area(10, 2, single)};
    const QJsonObject pages{{QStringLiteral("width"), 612}, {QStringLiteral("height"), 800}};
    const QString path = Make(
        QStringLiteral("areas"),
        QJsonObject{{QStringLiteral("pages"), QJsonArray{pages, pages}},
                    {QStringLiteral("hotAreas"),
                     QJsonObject{{QStringLiteral("version"), 3}, {QStringLiteral("records"), records}}}});
    QVERIFY(!path.isEmpty());
    TLocalFile file(path);
    TPdfPageLayout layout = Layout(2, 800);
    // A zoom already applied must not change the page units the records hold.
    layout.SetZoomParam(TPdfZoomParam{2.0, 0});
    TPdfHotAreaModel model(&layout);
    QVERIFY(model.Load(path, &file));
    const QList<TPdfSourceData> list = model.SourceList();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].Suffix(), QStringLiteral("7"));
    QCOMPARE(list[0].Page(), 0);
    QCOMPARE(list[0].Kind(), int(TPdfSourceData::KindHotArea));
    QVERIFY(list[0].Id().startsWith(QLatin1Char('{')));
    QVERIFY(list[0].Id() != list[1].Id());
    QCOMPARE(list[0].PointLists().size(), 1);
    // Four stored points give 4 x 3 = 12.
    QCOMPARE(list[0].PointLists()[0].size(), 12);
    // The flip on a page 800 high: y 100 becomes 800 - 100 = 700. Index 2 is the third pair of the
    // first stored point, (10, 20), which becomes (10, 780).
    QCOMPARE(list[0].PointLists()[0][0], QPoint(100, 700));
    QCOMPARE(list[0].PointLists()[0][2], QPoint(10, 780));
    QVERIFY(!list[0].Path().isEmpty());
    // One stored point gives three points and no outline.
    QCOMPARE(list[1].Suffix(), QStringLiteral("10"));
    QCOMPARE(list[1].PointLists()[0].size(), 3);
    QVERIFY(list[1].Path().isEmpty());
}

void TestPdfHotAreas::shortBlockReadFails()
{
    const QString path = Make(QStringLiteral("short"), QJsonObject{{QStringLiteral("pageCount"), 1}});
    QVERIFY(!path.isEmpty());
    TShortFile shortFile(path);
    char buffer[16]{};
    // A block counts as read only when it is complete: 15 of 16 bytes give 0, the failure value,
    // although data did arrive.
    QCOMPARE(TPdfLinkDataReader::ReadBlock(&shortFile, 0, reinterpret_cast<unsigned char*>(buffer), 16), 0);
    TLocalFile file(path);
    QCOMPARE(TPdfLinkDataReader::ReadBlock(&file, 0, reinterpret_cast<unsigned char*>(buffer), 16), 1);
    QCOMPARE(QByteArray(buffer, 5), QByteArray("%PDF-"));
    const unsigned long size = static_cast<unsigned long>(file.Size());
    // Starts inside the file but asks for 8 bytes where 4 are left, so it fails like the short
    // source.
    QCOMPARE(TPdfLinkDataReader::ReadBlock(&file, size - 4, reinterpret_cast<unsigned char*>(buffer), 8), 0);
    QCOMPARE(TPdfLinkDataReader::ReadBlock(nullptr, 0, reinterpret_cast<unsigned char*>(buffer), 8), 0);
    TPdfLinkDataReader reader;
    // The reader depends on complete blocks, so with the short source it refuses to open the book.
    QVERIFY(!reader.Open(path, &shortFile));
}

void TestPdfHotAreas::emptyList()
{
    TPdfPageLayout layout = Layout(1, 800);
    TPdfHotAreaModel model(&layout);
    // A zeroed list has no areas and a null pointer; SetHotAreas has to return false for it.
    ZavHotList list{};
    QVERIFY(!model.SetHotAreas(list));
    QVERIFY(model.SourceList().isEmpty());
}

void TestPdfHotAreas::hostileAreasAreBounded_data()
{
    QTest::addColumn<QVector<int>>("areaPoints"); // stored points of each area, all on page 1
    QTest::addColumn<int>("kept");
    const int area = TPdfHotAreaModel::kMaxPointsPerArea;
    const int page = TPdfHotAreaModel::kMaxPointsPerPage;
    // Parentheses build a vector of that many equal areas, while braces list the point counts one
    // by one.
    QTest::newRow("the cap's book: 19 areas of 65,535 points") << QVector<int>(19, 65535) << 0;
    QTest::newRow("one area at its bound") << QVector<int>{area} << 1;
    // The bound itself is still allowed, one point more is not. The area of 4 points after the
    // rejected one is kept, so an oversized area does not end the loading.
    QTest::newRow("one point above the area bound") << QVector<int>{area + 1, 4} << 1;
    QTest::newRow("a page filled to its bound") << QVector<int>(page / area, area) << page / area;
    QTest::newRow("areas after the page is full") << QVector<int>(page / area + 3, area) << page / area;
    // The full areas leave no room on the page, so even areas of 1 and 4 points are dropped.
    QTest::newRow("small areas fill the rest") << (QVector<int>(page / area, area) << 1 << 4) << page / area;
    QTest::newRow("ordinary book") << QVector<int>{4, 12, 40, 4} << 4;
}

// Outlines of more points than a page may draw are left out; what is kept stays whole.
void TestPdfHotAreas::hostileAreasAreBounded()
{
    QFETCH(QVector<int>, areaPoints);
    QFETCH(int, kept);
    // The three vectors get their final size here because the areas point into paths and the paths
    // into points; growing one later would leave those pointers dangling.
    std::vector<ZavHotArea> areas(areaPoints.size());
    std::vector<ZavHotPath> paths(areaPoints.size());
    std::vector<std::vector<ZavHotPoint>> points(areaPoints.size());
    for (int i = 0; i < areaPoints.size(); ++i) {
        points[i].resize(areaPoints.at(i));
        for (int k = 0; k < areaPoints.at(i); ++k) {
            // x stays within 10 to 509 and y within 10 to 709, so the points lie on the 612 x 792
            // page and fit into 16 bits.
            const auto x = static_cast<int16_t>(10 + k % 500);
            const auto y = static_cast<int16_t>(10 + (k * 7) % 700);
            points[i][k] = ZavHotPoint{1, x, y, x, y, x, y};
        }
        paths[i] = ZavHotPath{areaPoints.at(i), points[i].data()};
        areas[i] = ZavHotArea{uint32_t(100 + i), 1, 0, 0, 0, 1, &paths[i]};
    }
    ZavHotList list{int32_t(areas.size()), int32_t(areas.size()), areas.data()};
    TPdfPageLayout layout = Layout(2, 792);
    TPdfHotAreaModel model(&layout);
    if (kept < areaPoints.size())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("left out \\d+ hot areas")));
    QVERIFY(model.SetHotAreas(list));
    QCOMPARE(model.SourceList().size(), kept);
    qint64 drawn = 0;
    for (const TPdfSourceData& data : model.SourceList()) {
        for (const QList<QPoint>& path : data.PointLists())
            drawn += path.size() / 3;
    }
    QVERIFY(drawn <= TPdfHotAreaModel::kMaxPointsPerPage);
    for (const TPdfSourceData& data : model.SourceList())
        QVERIFY(data.PointLists().first().size() / 3 <= TPdfHotAreaModel::kMaxPointsPerArea);
}

void TestPdfHotAreas::xmlLoader()
{
    const QString path = mDir.filePath(QStringLiteral("areas.xml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?><HotAreaList><HotArea><Suffix>00007</Suffix><PageNo>1</PageNo>"
            "<FillRule>1</FillRule><Points size=\"1\">10,20,1,2,3,4,99,</Points></HotArea>"
            "<HotArea><Suffix>8</Suffix><PageNo>5</PageNo><Points>1,2,3,4,5,6</Points></HotArea></HotAreaList>");
    // Closing flushes the text to disk before the loader opens the same path.
    f.close();
    TPdfPageLayout layout = Layout(1, 800);
    TPdfHotAreaXmlLoader loader(path, &layout);
    // The state goes from 0 before loading to 2 after a successful load.
    QCOMPARE(loader.State(), 0);
    QVERIFY(loader.Load());
    QCOMPARE(loader.State(), 2);
    const QList<TPdfSourceData> list = loader.SourceList();
    QCOMPARE(list.size(), 2);
    // The suffix is kept as text, so its leading zeros survive.
    QCOMPARE(list[0].Suffix(), QStringLiteral("00007"));
    QCOMPARE(list[0].FillRule(), 1);
    // Seven numbers give three pairs, and the odd 99 with its trailing comma is ignored. The pairs
    // are (10, 20), (1, 2) and (3, 4); the first one moves to the end, and y is flipped against
    // 800, so 2 becomes 798.
    QCOMPARE(list[0].PointLists()[0], (QList<QPoint>{{1, 798}, {3, 796}, {10, 780}}));
    // Areas from XML get no id, unlike those loaded from a book.
    QVERIFY(list[0].Id().isEmpty());
    // Areas of any page stay; their points are dropped when the page is not in the book.
    QCOMPARE(list[1].Page(), 4);
    // Page 5 is not in this one-page layout. Both no list at all and one empty list are accepted
    // as having no points.
    QVERIFY(list[1].PointLists().isEmpty() || list[1].PointLists()[0].isEmpty());
    // A missing file fails a fresh loader; one that has loaded before keeps answering true.
    TPdfHotAreaXmlLoader fresh(mDir.filePath(QStringLiteral("missing.xml")), &layout);
    QVERIFY(!fresh.Load());
    QVERIFY(loader.Load(mDir.filePath(QStringLiteral("missing.xml"))));
    // The second load returned true but found no file, so the old areas must be gone; the return
    // value alone does not tell whether there are areas.
    QVERIFY(loader.SourceList().isEmpty());
}

QTEST_GUILESS_MAIN(TestPdfHotAreas)
#include "TestPdfHotAreas.moc"
