/*
 * Writes a ten-page PDF, opens it through the loader thread and checks pixels of the pages that
 * the document paints. Rendering is asynchronous: a paint shows what the cache holds at that
 * moment, and finished blocks arrive later as signals, so the tests paint again until the view is
 * complete. The fixture also fills a sidecar with word positions, which are turned into view
 * rectangles to know where to look. The slots share one document and run in declaration order: the
 * first needs an empty cache, and the last leaves the view rotated and scrolled.
 */
#include "pdf/TLocalFile.h"
#include "pdf/TPdfDocLoader.h"
#include "pdf/TPdfDocument.h"
#include "pdf/TPdfPageLayout.h"
#include "pdf/TPdfRenderCacheMgr.h"
#include "tests/content/TContentFixtures.h"

#include <QJsonArray>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

namespace {

bool IsRed(QRgb p)
{
    // Margins around pure red (255, 0, 0) tolerate slight blending; white fails here because its
    // green and blue are 255.
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}

bool IsYellow(QRgb p)
{
    // Red and green need only exceed 150, so a highlight that darkens what lies below still
    // counts. White is kept out by its blue of 255.
    return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) < 140;
}

// Counts pixels of the view rectangle for which test holds.
template <typename F> int Count(const QImage& image, const QRect& r, F test)
{
    int n = 0;
    // Clipping keeps pixel() inside the image. A rectangle wholly outside, or a null image, leaves
    // nothing to loop over and gives 0.
    const QRect inside = r & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    }
    return n;
}

} // namespace

class TestPdfEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loadingTextThenMarkAndText();
    void searchHitShowsYellowOverTheWord();
    void searchHitAfterScrollingAndRotating();

private:
    // Paints until every visible block has come, as the widget does on each wanted block.
    QImage PaintUntilComplete();
    // A word's box of the sidecar as view pixels, with the layout's rotation.
    QRect WordRect(int page, const QString& text);

    QTemporaryDir mDir;
    QJsonObject mWords;
    TPdfRenderCacheMgr* mCache = nullptr;
    TLocalFile* mFile = nullptr;
    TPdfDocument* mDoc = nullptr;
};

void TestPdfEndToEnd::initTestCase()
{
    QJsonArray pages;
    // The page numbers are single digits, so "page 7" occurs on one page, while "target" occurs on
    // all ten.
    for (int i = 0; i < 10; ++i) {
        QJsonObject text{{QStringLiteral("x"), 72},
                         {QStringLiteral("y"), 650},
                         {QStringLiteral("size"), 24},
                         {QStringLiteral("text"), QStringLiteral("page %1 target\nsecond line").arg(i)}};
        pages.append(QJsonObject{{QStringLiteral("text"), QJsonArray{text}}, {QStringLiteral("mark"), true}});
    }
    const QString path = mDir.filePath(QStringLiteral("book.pdf"));
    QVERIFY(TContentFixtures::MakePdf(path, QJsonObject{{QStringLiteral("pages"), pages}}, {}, &mWords));
    mCache = new TPdfRenderCacheMgr;
    mFile = new TLocalFile(path);
    mDoc = new TPdfDocument(path, mCache, mFile);
    TPdfDocLoader loader;
    // The spy is connected before the thread starts, so even a very quick load cannot finish
    // unnoticed.
    QSignalSpy finished(&loader, &QThread::finished);
    loader.SetDocument(mDoc);
    loader.start(QThread::InheritPriority);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000); // emitted on the loader's thread
    QVERIFY(mDoc->IsReady());
    mDoc->Resize(QSize(800, 600));
}

void TestPdfEndToEnd::cleanupTestCase()
{
    // The cache is emptied first, then the document goes before the file and the cache it was
    // constructed with.
    mCache->Clear(true);
    delete mDoc;
    delete mFile;
    delete mCache;
}

QImage TestPdfEndToEnd::PaintUntilComplete()
{
    // Connected before the first paint, because a block requested by that paint may finish before
    // the loop starts to wait.
    QSignalSpy finished(mCache, &TPdfRenderCacheMgr::sigBlockRenderFinished);
    mDoc->SetNeedsRepaint(true);
    QImage image = *mDoc->PaintPages(Qt::darkGray);
    while (!mDoc->IsViewComplete()) {
        // Waits only when no signal is already recorded. Ten seconds without one returns a null
        // image, in which Count finds nothing, so the callers' pixel checks fail instead of
        // hanging.
        if (finished.isEmpty() && !finished.wait(10000))
            return QImage();
        // One repaint serves the whole batch of signals, and a batch without a block that the view
        // wants causes none.
        bool wanted = false;
        for (const QList<QVariant>& args : qAsConst(finished))
            wanted = wanted || mDoc->IsRenderItemWanted(args.first().value<TPageRenderItem>());
        finished.clear();
        if (wanted) {
            mDoc->SetNeedsRepaint(true);
            image = *mDoc->PaintPages(Qt::darkGray);
        }
    }
    // The last block's paint, so the image holds every block.
    mDoc->SetNeedsRepaint(true);
    return *mDoc->PaintPages(Qt::darkGray);
}

QRect TestPdfEndToEnd::WordRect(int page, const QString& text)
{
    const QJsonObject sheet = mWords.value(QStringLiteral("pages")).toArray().at(page).toObject();
    QJsonObject word;
    // The loop does not stop at a match, so the last of several equal words wins. The pages here
    // hold each searched word once.
    for (const QJsonValue& w : sheet.value(QStringLiteral("words")).toArray()) {
        if (w.toObject().value(QStringLiteral("text")).toString() == text)
            word = w.toObject();
    }
    const double w = sheet.value(QStringLiteral("width")).toDouble();
    const double h = sheet.value(QStringLiteral("height")).toDouble();
    const double x0 = word.value(QStringLiteral("start")).toArray().at(0).toDouble();
    const double x1 = word.value(QStringLiteral("end")).toArray().at(0).toDouble();
    const double base = word.value(QStringLiteral("baseline")).toDouble();
    // The glyphs' body: from the baseline up to about the x-height of 24 pt Courier.
    QPolygonF box(QRectF(x0 + 2, base + 1, x1 - x0 - 4, 10));
    const int turns = mDoc->Layout()->Rotation();
    for (QPointF& p : box) {
        for (int t = 0; t < turns; ++t)
            p = QPointF(p.y(), (t % 2 ? h : w) - p.x());
        p = mDoc->Layout()->PageToView(page, p);
    }
    // Turning and mapping move the corners around; the bounding rectangle gives a positive width
    // and height again.
    return box.boundingRect().toRect();
}

void TestPdfEndToEnd::loadingTextThenMarkAndText()
{
    TPdfPageLayout* layout = mDoc->Layout();
    const QRect page = QRect(int(layout->PageLeft(0)), int(layout->PageTop(0)), int(layout->PageWidth(0)),
                             int(layout->PageHeight(0)))
                       & QRect(0, 0, 800, 600);
    // A square of 144 pixels, 4 pixels inside the page's top left corner, where the finished page
    // must be red throughout.
    const QRect mark(page.topLeft() + QPoint(4, 4), QSize(12, 12));
    // Nothing is cached before the event loop delivers the first block.
    const QImage loading = *mDoc->PaintPages(Qt::darkGray);
    // More than 20 dark pixels prove that something is already drawn on the page, while the
    // missing red proves that it is not the page's own content.
    QVERIFY(Count(loading, page, [](QRgb p) { return qGray(p) < 100; }) > 20);
    QCOMPARE(Count(loading, mark, IsRed), 0);
    const QImage done = PaintUntilComplete();
    QCOMPARE(Count(done, mark, IsRed), mark.width() * mark.height());
    const QRect word = WordRect(0, QStringLiteral("target"));
    // Glyph strokes cover just part of their box, so an eighth of it being dark is enough.
    QVERIFY(Count(done, word, [](QRgb p) { return qGray(p) < 100; }) > word.width() * word.height() / 8);
    // The same box moved 60 pixels up must be blank, which shows that the dark pixels belong to
    // the word and not to a dark page.
    QCOMPARE(Count(done, word.translated(0, -60), [](QRgb p) { return qGray(p) < 100; }), 0);
}

void TestPdfEndToEnd::searchHitShowsYellowOverTheWord()
{
    TPdfSearchHit hit;
    QVERIFY(mDoc->FindNext(QStringLiteral("target"), hit));
    QCOMPARE(hit.page, 0);
    TPdfSourceData record = mDoc->HitRecord(hit);
    // The page has to be complete before the record is painted on it, since a later paint would
    // give a fresh image without the highlight.
    QImage image = PaintUntilComplete();
    {
        QPainter painter(&image);
        record.Paint(&painter, mDoc->Layout());
    }
    const QRect word = WordRect(0, QStringLiteral("target"));
    // Half the box is asked for because the dark strokes of the word do not count as yellow.
    QVERIFY(Count(image, word, IsYellow) > word.width() * word.height() / 2);
    QCOMPARE(Count(image, word.translated(0, -60), IsYellow), 0);
}

void TestPdfEndToEnd::searchHitAfterScrollingAndRotating()
{
    mDoc->SetRotation(1);
    mDoc->Layout()->ScrollToPage(7);
    QCOMPARE(mDoc->Layout()->CurrentPage(), 7);
    TPdfSearchHit hit;
    QVERIFY(mDoc->FindNext(QStringLiteral("page 7"), hit));
    QCOMPARE(hit.page, 7);
    TPdfSourceData record = mDoc->HitRecord(hit);
    QImage image = PaintUntilComplete();
    const QRect word = WordRect(7, QStringLiteral("page"));
    // Upright, "page" in 24 pt Courier is about 4 x 14.4 = 57.6 points wide and its box 10 high.
    // Being taller than wide proves that the quarter turn reached the rectangle.
    QVERIFY(word.height() > word.width());
    QVERIFY(Count(image, word, [](QRgb p) { return qGray(p) < 100; }) > 0);
    {
        QPainter painter(&image);
        record.Paint(&painter, mDoc->Layout());
    }
    QVERIFY(Count(image, word, IsYellow) > word.width() * word.height() / 2);
    // The page's own top left corner, turned a quarter clockwise, is at the view's top right.
    TPdfPageLayout* layout = mDoc->Layout();
    // Eight pixels in from both edges lands inside the mark and clear of the page border.
    const QPoint corner(int(layout->PageRight(7)) - 8, int(layout->PageTop(7)) + 8);
    QVERIFY(IsRed(image.pixel(corner)));
}

QTEST_MAIN(TestPdfEndToEnd)
#include "TestPdfEndToEnd.moc"
