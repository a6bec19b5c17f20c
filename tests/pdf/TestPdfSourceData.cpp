/*
 * Checks how a TPdfSourceData record, a marked region of a PDF page, is painted, hit-tested,
 * ordered and saved. The painting tests build a one-page layout and a square record, draw them
 * into a white off-screen image, and read single pixels back at places the layout itself maps from
 * page to view. Two tests compare build counters before and after zooms, scrolls and turns, so
 * they depend on the exact sequence of paints. The rest work on point lists and XML without
 * drawing.
 */
#include "pdf/TPdfPageLayout.h"
#include "pdf/TPdfSourceData.h"

#include <QImage>
#include <QPainter>
#include <QtTest>
#include <algorithm>

namespace {

// One 200 x 200 page in a 1000 x 1000 view.
TPdfPageLayout OnePage(double zoom)
{
    TPdfPageLayout layout;
    layout.SetPageRects({QRectF(0, 0, 200, 200)});
    layout.SetViewportSize(1000, 1000);
    layout.SetZoomParam(TPdfZoomParam{zoom, 0});
    layout.SetScrollY(0);
    return layout;
}

TPdfSourceData Square(int kind, bool current)
{
    TPdfSourceData record;
    record.SetPage(0);
    record.SetKind(kind);
    record.SetCurrent(current);
    record.SetRects({QRect(50, 50, 40, 40)});
    return record;
}

// The record is not const because painting may rebuild its cached outline, which the counter tests
// rely on. White is the ground that OverWhite assumes, and a new QImage holds undefined pixels
// until it is filled.
QImage Paint(TPdfSourceData& record, const TPdfPageLayout& layout)
{
    QImage image(1000, 1000, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Without antialiasing an edge pixel carries the pen's full colour. Smoothed edges would mix
    // with the ground, and both the colour match and the count of red pixels would fail.
    painter.setRenderHint(QPainter::Antialiasing, false);
    record.Paint(&painter, &layout);
    return image;
}

// Blends a translucent colour with white, and the added 0.5 rounds to the nearest integer.
// QColor(114, 224, 140, 127) has an alpha of about 0.498, so red becomes 114 * 0.498 + 255 *
// 0.502, or 185, and the whole result is (185, 240, 198).
QColor OverWhite(const QColor& c)
{
    const double a = c.alphaF();
    return QColor(int(c.red() * a + 255 * (1 - a) + 0.5), int(c.green() * a + 255 * (1 - a) + 0.5),
                  int(c.blue() * a + 255 * (1 - a) + 0.5));
}

// Allows 2 steps per channel, since the painter's blending may round differently from OverWhite.
// Alpha is not compared.
bool Near(QRgb got, const QColor& want)
{
    return qAbs(qRed(got) - want.red()) <= 2 && qAbs(qGreen(got) - want.green()) <= 2
           && qAbs(qBlue(got) - want.blue()) <= 2;
}

// The view pixel of a page point.
QPoint At(const TPdfPageLayout& layout, double x, double y)
{
    return layout.PageToView(0, QPointF(x, y)).toPoint();
}

} // namespace

class TestPdfSourceData : public QObject
{
    Q_OBJECT
private slots:
    void kindsPaintTheirColours_data();
    void kindsPaintTheirColours();
    void outlineStaysOnePixelWide();
    void shortListsAreNotDrawn_data();
    void shortListsAreNotDrawn();
    void pathIsRebuiltPerQuarterTurnOnly();
    void drawnOutlineIsFlattenedOncePerZoom();
    void addPathPutsTheNewListFirst();
    void sortOrder();
    void xmlRoundTrip();
};

// An invalid edge colour means that no outline of its own is expected, so the edge must look like
// the fill. Frames are the reverse: their fill is plain white and only the edge shows. The
// selection row is current yet has no edge, which shows that the flag alone does not bring the red
// outline.
void TestPdfSourceData::kindsPaintTheirColours_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("current");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("edge");
    const QColor none = Qt::white;
    for (double zoom : {1.0, 4.0}) {
        const QByteArray z = QByteArray::number(zoom);
        QTest::newRow(QByteArray(QByteArray("hot area ") + z).constData())
            << 2 << false << zoom << OverWhite(QColor(114, 224, 140, 127)) << QColor();
        QTest::newRow(QByteArray(QByteArray("current hot area ") + z).constData())
            << 2 << true << zoom << OverWhite(QColor(255, 204, 130, 120)) << QColor(240, 98, 98);
        QTest::newRow(QByteArray(QByteArray("area ") + z).constData())
            << 1 << false << zoom << OverWhite(QColor(114, 224, 140, 127)) << QColor();
        QTest::newRow(QByteArray(QByteArray("frame ") + z).constData())
            << 4 << false << zoom << none << QColor(122, 167, 191);
        QTest::newRow(QByteArray(QByteArray("current frame ") + z).constData())
            << 4 << true << zoom << none << QColor(240, 98, 98);
        QTest::newRow(QByteArray(QByteArray("selection ") + z).constData())
            << 16 << true << zoom << OverWhite(QColor(176, 207, 226, 127)) << QColor();
        QTest::newRow(QByteArray(QByteArray("search hit ") + z).constData())
            << 32 << false << zoom << OverWhite(QColor(255, 255, 0, 150)) << QColor();
        QTest::newRow(QByteArray(QByteArray("other kind ") + z).constData()) << 0 << false << zoom << none << QColor();
    }
}

void TestPdfSourceData::kindsPaintTheirColours()
{
    QFETCH(int, kind);
    QFETCH(bool, current);
    QFETCH(double, zoom);
    QFETCH(QColor, fill);
    QFETCH(QColor, edge);
    const TPdfPageLayout layout = OnePage(zoom);
    TPdfSourceData record = Square(kind, current);
    const QImage image = Paint(record, layout);
    QVERIFY2(Near(image.pixel(At(layout, 70, 70)), fill), qPrintable(QColor(image.pixel(At(layout, 70, 70))).name()));
    // The rectangle's left edge, half way up, as the pen draws it (lines or dashes).
    const QPoint left = At(layout, 50, 70);
    // A dashed pen may leave a gap at the exact middle, so the search runs 6 pixels up and down
    // along the edge. One pixel to either side absorbs the rounding in At.
    bool found = false;
    for (int dy = -6; dy <= 6 && !found; ++dy) {
        for (int dx = -1; dx <= 1 && !found; ++dx)
            found = Near(image.pixel(left + QPoint(dx, dy)), edge.isValid() ? edge : fill);
    }
    QVERIFY(found);
    // Red is the outline of current areas and frames, so a record without an edge must not show it
    // within 2 pixels of its border.
    if (!edge.isValid()) {
        for (int dx = -2; dx <= 2; ++dx)
            QVERIFY(!Near(image.pixel(left + QPoint(dx, 0)), QColor(240, 98, 98)));
    }
}

void TestPdfSourceData::outlineStaysOnePixelWide()
{
    const TPdfPageLayout layout = OnePage(4.0);
    TPdfSourceData record = Square(2, true);
    const QImage image = Paint(record, layout);
    const QPoint left = At(layout, 50, 70);
    int red = 0;
    // Nine pixels across the edge are examined at zoom 4. A pen that grew with the zoom would turn
    // several of them red, not one.
    for (int dx = -4; dx <= 4; ++dx)
        red += Near(image.pixel(left + QPoint(dx, 0)), QColor(240, 98, 98)) ? 1 : 0;
    QCOMPARE(red, 1);
}

void TestPdfSourceData::shortListsAreNotDrawn_data()
{
    QTest::addColumn<int>("points");
    QTest::newRow("4 points") << 4;
    QTest::newRow("2 points") << 2;
}

void TestPdfSourceData::shortListsAreNotDrawn()
{
    QFETCH(int, points);
    // The four points are the corners of a square around (100, 100), so a drawn outline would both
    // contain that point and colour its pixel.
    const QList<QPoint> all{QPoint(50, 50), QPoint(150, 50), QPoint(150, 150), QPoint(50, 150)};
    TPdfSourceData record;
    record.SetPage(0);
    record.SetKind(2);
    record.AddPath(all.mid(0, points));
    // Built explicitly, so that the empty path comes from the short list and not from a path
    // nobody has built yet.
    record.BuildPath();
    QVERIFY(record.Path().isEmpty());
    QVERIFY(!record.Contains(QPoint(100, 100)));
    const TPdfPageLayout layout = OnePage(1.0);
    const QImage image = Paint(record, layout);
    QCOMPARE(image.pixel(At(layout, 100, 100)), qRgb(255, 255, 255));
}

// Repaints and scrolls reuse the flattened outline; a zoom, a turn or a new outline flatten it again.
void TestPdfSourceData::drawnOutlineIsFlattenedOncePerZoom()
{
    TPdfSourceData record = Square(2, false);
    QRect shape(50, 50, 40, 40);
    TPdfPageLayout layout = OnePage(1.0);
    // Each picture equals that of a record drawn for the first time in the same layout, and shows it.
    auto same = [&record, &layout, &shape] {
        TPdfSourceData fresh = Square(2, false);
        fresh.SetRects({shape});
        const QImage drawn = Paint(record, layout);
        QImage blank(drawn.size(), drawn.format());
        blank.fill(Qt::white);
        return drawn == Paint(fresh, layout) && drawn != blank;
    };
    QCOMPARE(record.DrawBuildCount(), 0);
    QVERIFY(same());
    QVERIFY(same());
    layout.SetScrollY(30);
    QVERIFY(same());
    QCOMPARE(record.DrawBuildCount(), 1);
    layout.SetZoomParam(TPdfZoomParam{2.0, 0});
    layout.SetScrollY(0);
    QVERIFY(same());
    QCOMPARE(record.DrawBuildCount(), 2);
    layout.SetRotation(1);
    QVERIFY(same());
    QCOMPARE(record.DrawBuildCount(), 3);
    // The shape and the record must change together, because the lambda builds its fresh record
    // from the shape.
    shape = QRect(10, 10, 20, 20);
    record.SetRects({shape});
    QVERIFY(same());
    QCOMPARE(record.DrawBuildCount(), 4);
    QVERIFY(same());
    QCOMPARE(record.DrawBuildCount(), 4);
}

void TestPdfSourceData::pathIsRebuiltPerQuarterTurnOnly()
{
    TPdfSourceData record = Square(2, false);
    // Taken after Square has set the outline, so only rebuilds caused by painting are counted.
    const int built = record.BuildCount();
    TPdfPageLayout layout = OnePage(1.0);
    Paint(record, layout);
    QCOMPARE(record.BuildCount(), built);
    // The fourth turn returns to rotation 0 and still counts as a rebuild, giving built + 4. The
    // zoom goes through 2, 3, 4 and 5 and must leave the count alone.
    for (int turn = 1; turn <= 4; ++turn) {
        layout.SetRotation(turn % 4);
        Paint(record, layout);
        QCOMPARE(record.BuildCount(), built + turn);
        layout.SetZoomParam(TPdfZoomParam{1.0 + turn, 0});
        Paint(record, layout);
        QCOMPARE(record.BuildCount(), built + turn);
    }
    // A quarter turn clockwise takes (x, y) to (y, H - x) of the shown page.
    layout.SetRotation(1);
    layout.SetZoomParam(TPdfZoomParam{1.0, 0});
    TPdfSourceData turned = Square(2, false);
    Paint(turned, layout);
    // The square spans 50 to 90 both ways. Shown point (70, 130) comes from page point (70, 70),
    // and (55, 115) from (85, 55), both inside; (40, 130) comes from (70, 40), outside. Unturned,
    // the square would not contain the first two.
    QVERIFY(turned.Contains(QPoint(70, 200 - 70)));
    QVERIFY(turned.Contains(QPoint(55, 200 - 85)));
    QVERIFY(!turned.Contains(QPoint(40, 200 - 70)));
}

void TestPdfSourceData::addPathPutsTheNewListFirst()
{
    TPdfSourceData record;
    const QList<QPoint> a{{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}};
    const QList<QPoint> b{{2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}};
    record.AddPath(a);
    record.AddPath(b);
    QCOMPARE(record.PointLists(), (QList<QList<QPoint>>{b, a}));
}

void TestPdfSourceData::sortOrder()
{
    auto area = [](int page, QPoint first, QPoint last) {
        TPdfSourceData r;
        r.SetPage(page);
        // AddPath puts a new list in front, so the list meant to be last has to be added first.
        r.AddPath({last, last, last});
        r.AddPath({first, first, first});
        return r;
    };
    QList<TPdfSourceData> list{area(1, {10, 300}, {0, 0}), area(1, {10, 700}, {0, 0}), area(0, {99, 1}, {0, 0}),
                               area(1, {5, 300}, {0, 0}),  area(1, {10, 300}, {0, 5}), TPdfSourceData()};
    // Puts the record without lists on page 1 too, so that its missing outline and not its page
    // decides its place.
    list.last().SetPage(1);
    std::sort(list.begin(), list.end());
    // The order is by page, then by the first list's point with higher y first, then lower x, then
    // the last list with higher y first. That puts (10, 700) before (5, 300), and (5, 300) before
    // (10, 300). A record without lists ends its page.
    QCOMPARE(list[0].Page(), 0);
    QCOMPARE(list[1].PointLists().first().first(), QPoint(10, 700));
    QCOMPARE(list[2].PointLists().first().first(), QPoint(5, 300));
    QCOMPARE(list[3].PointLists().last().last(), QPoint(0, 5));
    QCOMPARE(list[4].PointLists().last().last(), QPoint(0, 0));
    QVERIFY(list[5].PointLists().isEmpty());
}

void TestPdfSourceData::xmlRoundTrip()
{
    TPdfSourceData record = Square(2, false);
    // The leading zeros show that the suffix travels as text; read as a number it would come back
    // as 42.
    record.SetSuffix(QStringLiteral("00042"));
    TPdfSourceData back;
    QVERIFY(back.FromXml(record.ToXml()));
    QCOMPARE(back.Suffix(), QStringLiteral("00042"));
    QCOMPARE(back.PointLists(), record.PointLists());
    QVERIFY(!TPdfSourceData().FromXml(QStringLiteral("<HotArea/>")));
}

QTEST_MAIN(TestPdfSourceData)
#include "TestPdfSourceData.moc"
