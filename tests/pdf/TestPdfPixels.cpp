/*
 * Compares pages assembled from the render cache's blocks with the same pages drawn by the mutool
 * program, at two resolutions and in four rotations. Stitch() makes its own book and cache and
 * draws until the cache holds every block of the page. Mutool() runs on the book made in
 * initTestCase(), whose pages have the same content. Both return an ARGB32 image, or a null one on
 * failure. The test counts the pixels that clearly differ, then checks that the red mark sits in
 * the corner the rotation calls for.
 */
#include "pdf/TPdfDocument.h"
#include "pdf/TPdfPageLayout.h"
#include "pdf/TPdfRenderCacheMgr.h"
#include "tests/pdf/TPdfTestBook.h"

#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A page whose size at 150 and 600 dpi is a whole number of pixels, so both renderers scale alike.
QJsonObject Page()
{
    QJsonObject text{{QStringLiteral("x"), 40},
                     {QStringLiteral("y"), 200},
                     {QStringLiteral("size"), 14},
                     {QStringLiteral("text"), QStringLiteral("Pixels of the cache\nequal mutool's")}};
    QJsonObject image{{QStringLiteral("x"), 250},
                      {QStringLiteral("y"), 30},
                      {QStringLiteral("w"), 150},
                      {QStringLiteral("h"), 100},
                      {QStringLiteral("pixels"), QJsonArray{120, 80}}};
    // 432 by 288 points make 900 by 600 pixels at 150 dpi and 3600 by 2400 at 600 dpi.
    return QJsonObject{{QStringLiteral("size"), QJsonArray{432, 288}},
                       {QStringLiteral("text"), QJsonArray{text}},
                       {QStringLiteral("images"), QJsonArray{image}},
                       {QStringLiteral("paths"), 300},
                       {QStringLiteral("mark"), true}};
}

// Per-channel difference allowed, and the share of pixels allowed to exceed it (glyph and
// image edges may round differently).
constexpr int kChannelTolerance = 24;
// At 150 dpi this allows 1080 of the 540000 pixels to differ.
constexpr double kOutlierShare = 0.002;

} // namespace

class TestPdfPixels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stitchedBlocksEqualMutool_data();
    void stitchedBlocksEqualMutool();

private:
    QImage Stitch(int dpi, int rotation, int* blocks);
    QImage Mutool(int dpi, int rotation);

    // Only Mutool() reads this book.
    TPdfTestBook mBook;
};

void TestPdfPixels::initTestCase()
{
    QVERIFY(mBook.Make(QJsonObject{{QStringLiteral("pages"), QJsonArray{Page(), Page()}}}));
}

QImage TestPdfPixels::Stitch(int dpi, int rotation, int* blocks)
{
    // Declared before the book, so it is destroyed after the book that was opened with a pointer
    // to it.
    TPdfRenderCacheMgr cache;
    TPdfTestBook book;
    if (!book.Make(QJsonObject{{QStringLiteral("pages"), QJsonArray{Page()}}}) || !book.Open(&cache))
        return QImage();
    TPdfDocument* doc = book.Document();
    doc->Resize(QSize(800, 600));
    doc->SetRotation(rotation);
    // Zoom 1 is 72 dpi, so 150 dpi needs a factor of about 2.08 and 600 dpi about 8.33.
    doc->Layout()->SetZoomParam(TPdfZoomParam{dpi / 72.0, 0});
    TPageRenderItem view;
    view.page = 0;
    // Read after rotation and zoom are set, since both affect the size in pixels; an odd number of
    // quarter turns swaps width and height.
    view.width = int(doc->Layout()->PageWidth(0));
    view.height = int(doc->Layout()->PageHeight(0));
    view.rotation = rotation;
    view.record = doc->Page(0);
    // The item first covers the whole page as a single block; SplitBlocks() then lists the blocks
    // that the cache uses for it.
    view = view.WithBlock(0, 0, view.width, view.height);
    QList<TPageRenderItem> all;
    cache.SplitBlocks(view, all);
    *blocks = all.size();
    QImage image(view.width, view.height, QImage::Format_ARGB32);
    QSignalSpy finished(&cache, &TPdfRenderCacheMgr::sigBlockRenderFinished);
    // Each round draws the page and then looks up every block. If one is missing, it waits up to
    // 30 seconds for a block to finish and draws again, for at most 20 rounds.
    for (int round = 0; round < 20; ++round) {
        cache.DrawPage(view, &image, false);
        bool complete = true;
        for (const TPageRenderItem& b : qAsConst(all))
            complete = complete && cache.FindBlock(b);
        if (complete)
            return image;
        if (!finished.wait(30000))
            break;
    }
    return QImage();
}

QImage TestPdfPixels::Mutool(int dpi, int rotation)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("page.png"));
    QProcess mutool;
    // The rotation is passed in degrees. Pages count from 1 here, so page 1 is the page 0 that
    // Stitch() draws.
    mutool.start(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                            QString::number(dpi), QStringLiteral("-R"), QString::number(rotation * 90),
                                            QStringLiteral("-o"), out, mBook.Path(), QStringLiteral("1")});
    // waitForFinished() is also false when the program could not be started. The process is ended
    // and waited for before its QProcess and the output folder go away.
    if (!mutool.waitForFinished(60000) || mutool.exitCode() != 0) {
        mutool.kill();
        mutool.waitForFinished();
        return QImage();
    }
    // The comparison reads scan lines as QRgb values, which needs 32 bits per pixel in this
    // layout.
    return QImage(out).convertToFormat(QImage::Format_ARGB32);
}

void TestPdfPixels::stitchedBlocksEqualMutool_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("rotation");
    for (int dpi : {150, 600}) {
        for (int rotation = 0; rotation < 4; ++rotation)
            QTest::addRow("%d dpi, %d quarter turns", dpi, rotation) << dpi << rotation;
    }
}

void TestPdfPixels::stitchedBlocksEqualMutool()
{
    QFETCH(int, dpi);
    QFETCH(int, rotation);
    int blocks = 0;
    const QImage ours = Stitch(dpi, rotation, &blocks);
    const QImage theirs = Mutool(dpi, rotation);
    QVERIFY(!ours.isNull());
    QVERIFY(!theirs.isNull());
    // With a single block there would be no seams, and the test would say nothing about stitching.
    if (dpi == 600)
        QVERIFY(blocks > 1);
    // The loops below index both images by the bounds of the first, so the sizes must agree before
    // they run.
    QCOMPARE(ours.size(), theirs.size());
    qint64 outliers = 0;
    for (int y = 0; y < ours.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(ours.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(theirs.constScanLine(y));
        for (int x = 0; x < ours.width(); ++x) {
            // The largest of the three colour differences decides, and alpha is ignored. A
            // difference of 24 still passes; 25 makes the pixel an outlier.
            const int d = qMax(qAbs(qRed(a[x]) - qRed(b[x])),
                               qMax(qAbs(qGreen(a[x]) - qGreen(b[x])), qAbs(qBlue(a[x]) - qBlue(b[x]))));
            outliers += d > kChannelTolerance ? 1 : 0;
        }
    }
    const double share = double(outliers) / (qint64(ours.width()) * ours.height());
    qInfo("%d blocks, %.5f of the pixels differ by more than %d", blocks, share, kChannelTolerance);
    QVERIFY2(share <= kOutlierShare, qPrintable(QString::number(share)));
    // The mark in the page's top left corner turns with the page.
    const int inset = dpi / 36;
    // The corners run clockwise from the top left, so a corner's index equals the number of
    // clockwise quarter turns that bring the mark there.
    const QPoint corners[4] = {QPoint(inset, inset), QPoint(ours.width() - 1 - inset, inset),
                               QPoint(ours.width() - 1 - inset, ours.height() - 1 - inset),
                               QPoint(inset, ours.height() - 1 - inset)};
    for (int c = 0; c < 4; ++c) {
        const QRgb p = ours.pixel(corners[c]);
        const bool red = qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
        // Fails both when the expected corner isn't red and when one of the other three is.
        QVERIFY2(red == (c == rotation), qPrintable(QStringLiteral("corner %1").arg(c)));
    }
}

QTEST_MAIN(TestPdfPixels)
#include "TestPdfPixels.moc"
