/*
 * Checks the arithmetic that places pages in a zoomed and scrolled view, without a window or an
 * application object. The tests stack page rectangles, give the layout a viewport, then zoom, fit,
 * drag or scroll and compare the resulting positions. Page rectangles stay in page units at zoom
 * 1, while scroll offsets are whole view pixels. A margin of 2 pixels around the content, which
 * zoom leaves alone, explains many of the expected numbers.
 */
#include "pdf/TPdfPageLayout.h"

#include <QtTest>
#include <climits>

namespace {

// Pages stacked as the document lays them out, in page units at zoom 1.
QList<QRectF> Stack(const QList<QSizeF>& sizes)
{
    QList<QRectF> rects;
    double y = 0;
    for (const QSizeF& s : sizes) {
        // Each page starts where the one above ends, so two pages 600 high have their tops at 0
        // and 600. All left edges are at 0, whatever the widths.
        rects.append(QRectF(0, y, s.width(), s.height()));
        y += s.height();
    }
    return rects;
}

QList<QSizeF> Same(int count, QSizeF size)
{
    QList<QSizeF> sizes;
    for (int i = 0; i < count; ++i)
        sizes.append(size);
    return sizes;
}

// At zoom 1 such a page is narrower than the default viewport but higher than it, so a single page
// already needs vertical scrolling.
TPdfPageLayout Letters(int count, double vw = 800, double vh = 600)
{
    TPdfPageLayout layout;
    layout.SetPageRects(Stack(Same(count, QSizeF(612, 792))));
    layout.SetViewportSize(vw, vh);
    return layout;
}

} // namespace

class TestPdfPageLayout : public QObject
{
    Q_OBJECT
private slots:
    void zoomIsClamped_data();
    void zoomIsClamped();
    void zoomWithinToleranceChangesNothing();
    void zoomAboutTheMiddleKeepsThePointInPlace();
    void fitWidthTakesTheFirstPage();
    void narrowContentIsCentred();
    void singleShortPageCanScrollToTheTop();
    void dragStopsAtTheEdges();
    void scrollToPageClamps_data();
    void scrollToPageClamps();
    void pageToViewRoundTrips();
    void emptyLayoutIgnoresZoomFitAndScroll_data();
    void emptyLayoutIgnoresZoomFitAndScroll();
    void scrollOffsetsSaturate_data();
    void scrollOffsetsSaturate();
    void visibleRangeAndCurrentPage();
};

void TestPdfPageLayout::zoomIsClamped_data()
{
    QTest::addColumn<double>("request");
    QTest::addColumn<double>("zoom");
    // The zoom is kept between 0.25 and 64: 0.1 is raised to the lower limit, 100 is cut to the
    // upper one, and 2 passes unchanged.
    QTest::newRow("0.1") << 0.1 << 0.25;
    QTest::newRow("100") << 100.0 << 64.0;
    QTest::newRow("2") << 2.0 << 2.0;
}

void TestPdfPageLayout::zoomIsClamped()
{
    QFETCH(double, request);
    QFETCH(double, zoom);
    TPdfPageLayout layout = Letters(3);
    // Type 0 takes the given factor as it is; type 1, used in fitWidthTakesTheFirstPage(), works
    // it out from the viewport.
    layout.SetZoomParam(TPdfZoomParam{request, 0});
    QCOMPARE(layout.ZoomFactor(), zoom);
}

void TestPdfPageLayout::zoomWithinToleranceChangesNothing()
{
    TPdfPageLayout layout = Letters(3);
    // Clears what the setup may have left, so the flag checked below can only come from ZoomAt().
    layout.ClearRepaint();
    layout.ZoomAt(400, 300, 1.0 + 5e-6);
    // QCOMPARE allows doubles to differ by about one part in 1e12, so a stored zoom of 1.000005
    // would fail here.
    QCOMPARE(layout.ZoomFactor(), 1.0);
    QVERIFY(!layout.NeedsRepaint());
}

void TestPdfPageLayout::zoomAboutTheMiddleKeepsThePointInPlace()
{
    TPdfPageLayout layout = Letters(5, 800, 600);
    layout.SetZoomParam(TPdfZoomParam{2.0, 0});
    // At zoom 2 a page is 1584 pixels high. View y = 300 then lies near 2300 in the content, which
    // is inside page 1, the anchor.
    layout.SetScrollY(2000);
    const int anchor = 1;
    // The point is held in page units, so it can be placed again after the zoom has changed.
    const QPointF before = layout.ViewToPage(anchor, QPointF(400, 300));
    layout.ZoomAt(400, 300, 3.0);
    const QPointF after = layout.PageToView(anchor, before);
    QVERIFY2(qAbs(after.y() - 300) < 1e-6, qPrintable(QString::number(after.y())));
    // The column's 2-pixel side margin does not scale with the zoom.
    QVERIFY(qAbs(after.x() - 400) <= 2.0);
}

void TestPdfPageLayout::fitWidthTakesTheFirstPage()
{
    TPdfPageLayout layout;
    layout.SetPageRects(Stack({QSizeF(400, 600), QSizeF(800, 600)}));
    // The side margins take 2 + 2 pixels: (404 - 4) / 400 gives zoom 1, and below (804 - 4) / 400
    // gives 2. The fit stays in force, so a new viewport size alone changes the zoom.
    layout.SetViewportSize(404, 500);
    layout.SetZoomParam(TPdfZoomParam{1.0, 1});
    QCOMPARE(layout.ZoomFactor(), 1.0);
    layout.SetViewportSize(804, 500);
    QCOMPARE(layout.ZoomFactor(), 2.0);
    // Page 1 is 800 * 2 = 1600 pixels wide, wider than the viewport, because the fit goes by the
    // first page and not the widest.
    QVERIFY(layout.PageWidth(1) > layout.ViewportWidth());
}

void TestPdfPageLayout::narrowContentIsCentred()
{
    TPdfPageLayout layout = Letters(2, 1000, 600);
    layout.SetScrollX(77);
    // The content fits in the viewport, so the scroll of 77 must not shift it: the page stays at
    // 194.
    QCOMPARE(layout.PageLeft(0), (1000 - 612) / 2.0);
}

void TestPdfPageLayout::singleShortPageCanScrollToTheTop()
{
    TPdfPageLayout layout;
    layout.SetPageRects(Stack({QSizeF(300, 200)}));
    layout.SetViewportSize(800, 600);
    // The page and its margins take 204 pixels, and 400 more are added for the part of the
    // viewport the page doesn't fill. The sum of 604 exceeds the viewport by 4.
    QCOMPARE(layout.ContentHeight(), 200 + 4 + (600 - 200.0));
}

void TestPdfPageLayout::dragStopsAtTheEdges()
{
    TPdfPageLayout layout = Letters(3);
    layout.SetScrollY(10);
    // A positive distance pulls the content down, so the offset would be 10 - 50 = -40 and stops
    // at 0.
    layout.DragBy(0, 50);
    QCOMPARE(layout.ScrollY(), 0);
    QVERIFY(layout.NeedsRepaint());
    layout.DragBy(0, -20);
    QCOMPARE(layout.ScrollY(), 20);
    // Nothing calls ClearRepaint() between the drags: the one stopped by the edge leaves the flag
    // set, the one that moves its full distance leaves it clear.
    QVERIFY(!layout.NeedsRepaint());
}

void TestPdfPageLayout::scrollToPageClamps_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("page");
    QTest::newRow("-5") << -5 << 0;
    QTest::newRow("count+3") << 7 << 3;
    QTest::newRow("2") << 2 << 2;
}

void TestPdfPageLayout::scrollToPageClamps()
{
    QFETCH(int, request);
    QFETCH(int, page);
    TPdfPageLayout layout = Letters(4);
    // Starts away from any page top; from offset 0 the request for page 0 would pass without
    // scrolling.
    layout.SetScrollY(500);
    layout.ScrollToPage(request);
    // The page's top ends up 2 pixels below the view's top, the width of the margin. Page 3 can
    // get there too, as it is higher than the viewport.
    QCOMPARE(layout.PageTop(page), 2.0);
}

void TestPdfPageLayout::pageToViewRoundTrips()
{
    TPdfPageLayout layout = Letters(3);
    layout.SetZoomParam(TPdfZoomParam{1.7, 0});
    layout.SetScrollY(333);
    const QPointF p(123.5, 456.25);
    const QPointF back = layout.ViewToPage(1, layout.PageToView(1, p));
    QVERIFY(qAbs(back.x() - p.x()) < 1e-9 && qAbs(back.y() - p.y()) < 1e-9);
}

void TestPdfPageLayout::emptyLayoutIgnoresZoomFitAndScroll_data()
{
    QTest::addColumn<QList<QRectF>>("rects");
    QTest::newRow("no pages") << QList<QRectF>();
    // The second page is sound in these rows, so the outcome depends on the first page alone.
    QTest::newRow("first page 0 wide") << QList<QRectF>{QRectF(0, 0, 0, 500), QRectF(0, 500, 300, 500)};
    QTest::newRow("first page 0 high") << QList<QRectF>{QRectF(0, 0, 300, 0), QRectF(0, 0, 300, 500)};
}

void TestPdfPageLayout::emptyLayoutIgnoresZoomFitAndScroll()
{
    QFETCH(QList<QRectF>, rects);
    // Both fit types run on every row, so a zero in either dimension must leave the zoom at 1 for
    // both. Dividing the viewport by that zero would make the sizes infinite.
    for (int type : {1, 2}) {
        TPdfPageLayout layout;
        layout.SetPageRects(rects);
        layout.SetViewportSize(800, 600);
        layout.SetZoomParam(TPdfZoomParam{1.0, type});
        QCOMPARE(layout.ZoomFactor(), 1.0);
        QVERIFY(qIsFinite(layout.ContentWidth()) && qIsFinite(layout.ContentHeight()));
    }
    if (rects.isEmpty()) {
        TPdfPageLayout layout;
        layout.ZoomAt(10, 10, 3.0);
        QCOMPARE(layout.ZoomFactor(), 1.0);
        layout.ScrollToPage(3);
        QCOMPARE(layout.ScrollY(), 0);
        // With no pages, -1 stands for no current page.
        QCOMPARE(layout.CurrentPage(), -1);
    }
}

void TestPdfPageLayout::scrollOffsetsSaturate_data()
{
    QTest::addColumn<double>("dy");
    QTest::addColumn<int>("expected");
    QTest::newRow("far down") << -1e12 << INT_MAX;
    QTest::newRow("far up") << 1e12 << 0;
}

void TestPdfPageLayout::scrollOffsetsSaturate()
{
    QFETCH(double, dy);
    QFETCH(int, expected);
    // 100,000 pages of 14,400 pt at zoom 64 are far beyond an int of pixels.
    TPdfPageLayout layout;
    layout.SetPageRects(Stack(Same(100000, QSizeF(14400, 14400))));
    layout.SetViewportSize(800, 600);
    // The content is about 100000 * 14400 * 64 = 9.2e10 pixels high, while an int ends near 2.1e9.
    // The vertical offset therefore stops at INT_MAX, before the content does.
    layout.SetZoomParam(TPdfZoomParam{64, 0});
    layout.DragBy(0, dy);
    QCOMPARE(layout.ScrollY(), expected);
    layout.DragBy(-1e12, 0);
    // The width, 14400 * 64 = 921600 pixels plus margins, fits an int, so here the offset stops at
    // the real edge of the content.
    QCOMPARE(layout.ScrollX(), int(layout.ContentWidth() - layout.ViewportWidth()));
}

void TestPdfPageLayout::visibleRangeAndCurrentPage()
{
    TPdfPageLayout layout = Letters(5, 800, 600);
    int first = -1, end = -1;
    layout.VisibleRange(first, end);
    QCOMPARE(first, 0);
    // The end is exclusive: the view from 0 to 600 lies within page 0, which gives 0 and 1.
    QCOMPARE(end, 1);
    layout.SetScrollY(700);
    layout.VisibleRange(first, end);
    QCOMPARE(first, 0);
    QCOMPARE(end, 2);
    // The view from 700 to 1300 shows less than 100 pixels of page 0 and far more of page 1, yet
    // page 0 is still the current one.
    QCOMPARE(layout.CurrentPage(), 0);
    QVERIFY(layout.IsPageVisible(1));
    QVERIFY(!layout.IsPageVisible(2));
}

QTEST_APPLESS_MAIN(TestPdfPageLayout)
#include "TestPdfPageLayout.moc"
