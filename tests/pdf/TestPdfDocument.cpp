/*
 * Takes a document through loading, layout, painting and deletion, and checks what reaches the
 * render engine. Each test gets a new cache whose engine draws through a fake renderer. Painting
 * is what queues work, so tests change the layout, call PaintPages and then read the engine's
 * queue while the fake holds the running render. The last two tests catch a load or a real render
 * midway and time how fast it stops.
 */
#include "pdf/TLocalFile.h"
#include "pdf/TMuPdfBlockRenderer.h"
#include "pdf/TPdfDocLoader.h"
#include "pdf/TPdfDocument.h"
#include "pdf/TPdfPage.h"
#include "pdf/TPdfPageLayout.h"
#include "pdf/TPdfRenderCacheMgr.h"
#include "pdf/TPdfRenderEngine.h"
#include "tests/pdf/TBlockingFile.h"
#include "tests/pdf/TFakeBlockRenderer.h"
#include "tests/pdf/TPdfTestBook.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>

namespace {

// Repeats one page description count times; the default empty object leaves the page to the
// generator's defaults.
QJsonObject Pages(int count, const QJsonObject& page = QJsonObject())
{
    QJsonArray pages;
    for (int i = 0; i < count; ++i)
        pages.append(page);
    return QJsonObject{{QStringLiteral("pages"), pages}};
}

// How often the stop-and-delete runs repeat (TAVELO_TEST_PDF_STOP_RUNS, default 50).
int StopRuns()
{
    // Gives 0 when the variable is unset or not a number, which leads to the default.
    const int runs = qEnvironmentVariableIntValue("TAVELO_TEST_PDF_STOP_RUNS");
    return runs > 0 ? runs : 50;
}

// One page can have several block items, so items for pages 2, 1, 2 give the list 1, 2.
QList<int> PagesOf(const QList<TPageRenderItem>& items)
{
    QList<int> pages;
    for (const TPageRenderItem& item : items) {
        if (!pages.contains(item.page))
            pages.append(item.page);
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

} // namespace

class TestPdfDocument : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptySourceOpensNothing();
    void missingSourceFinishesAtOnce();
    void loadStatesReachTheDocument_data();
    void loadStatesReachTheDocument();
    void unloadableFirstPageTakesTheSecondPagesSize();
    void clearRepaintFlagLeavesTheImage();
    void resizeToTheSameSizeChangesNothing();
    void prefetchFollowsTheScrollDirection();
    void renderItemWanted_data();
    void renderItemWanted();
    void zoomChangeCancelsTheCurrentRenderAndScrollKeepsThePrefetch();
    void stopDuringABlockedLoadThenDelete();
    void stopDuringAHeavyRenderThenDelete();

private:
    TPdfTestBook mBook;  // ten letter pages
    TPdfTestBook mHeavy; // one page that takes long to draw
    TPdfRenderCacheMgr* mCache = nullptr;
    // Borrowed: SetRenderer hands ownership to the engine, so this has to be set again each time a
    // new fake is installed.
    TFakeBlockRenderer* mFake = nullptr;
};

void TestPdfDocument::initTestCase()
{
    // Both books are generated once and shared, since the tests only open the files and never
    // rewrite them.
    QVERIFY(mBook.Make(Pages(10, TPdfTestBook::TextPage(QStringLiteral("page text")))));
    QVERIFY(mHeavy.Make(Pages(2, QJsonObject{{QStringLiteral("operators"), 2000000}})));
}

void TestPdfDocument::init()
{
    mCache = new TPdfRenderCacheMgr;
    auto fake = std::make_unique<TFakeBlockRenderer>();
    // Taken before the move, which leaves the unique_ptr empty.
    mFake = fake.get();
    mCache->Engine()->SetRenderer(std::move(fake));
}

void TestPdfDocument::cleanup()
{
    // The order matters: lifting the hold frees a parked render, reopening without a cache
    // destroys the document that used mCache, and only then can the cache go.
    mFake->Hold(false);
    mBook.Open(nullptr);
    delete mCache;
}

void TestPdfDocument::emptySourceOpensNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.pdf"));
    // The temporary QFile closes at the end of the statement, leaving a file of zero bytes.
    QFile(path).open(QIODevice::WriteOnly);
    TLocalFile file(path);
    TPdfDocument doc(path, nullptr, &file);
    doc.Load();
    doc.BuildPages();
    QCOMPARE(int(doc.LoadState()), int(EPdfLoadState::Empty));
    QVERIFY(!doc.IsReady());
    QCOMPARE(doc.PageCount(), 0);
}

void TestPdfDocument::missingSourceFinishesAtOnce()
{
    TPdfDocument doc(QString(), nullptr, nullptr);
    TPdfDocLoader loader;
    QSignalSpy finished(&loader, &QThread::finished);
    loader.SetDocument(&doc);
    // With neither path nor source the loader has nothing to read, so its thread has to end by
    // itself, without a call to Stop.
    loader.start();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000); // emitted on the loader's thread
    QCOMPARE(int(doc.LoadState()), int(EPdfLoadState::NoSource));
    QVERIFY(!doc.IsReady());
}

void TestPdfDocument::loadStatesReachTheDocument_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("state");
    // The book has the same two-page description in each row, so the extra generator arguments
    // alone decide the state.
    QTest::newRow("ready") << QStringList() << int(EPdfLoadState::Ready);
    QTest::newRow("damaged") << QStringList{QStringLiteral("--mutate"), QStringLiteral("junk")}
                             << int(EPdfLoadState::Damaged);
    QTest::newRow("password") << QStringList{QStringLiteral("--encrypt")} << int(EPdfLoadState::PasswordRequired);
    QTest::newRow("too many pages") << QStringList{QStringLiteral("--mutate"), QStringLiteral("count=100001")}
                                    << int(EPdfLoadState::TooManyPages);
}

void TestPdfDocument::loadStatesReachTheDocument()
{
    QFETCH(QStringList, extra);
    QFETCH(int, state);
    TPdfTestBook book;
    QVERIFY(book.Make(Pages(2), extra));
    // Open returns readiness, which is expected for the Ready row alone; the next line tells the
    // kinds of failure apart.
    QCOMPARE(book.Open(), state == int(EPdfLoadState::Ready));
    QCOMPARE(int(book.Document()->LoadState()), state);
}

void TestPdfDocument::unloadableFirstPageTakesTheSecondPagesSize()
{
    TPdfTestBook book;
    const QJsonArray pages{QJsonObject{{QStringLiteral("size"), QJsonArray{300, 400}}},
                           QJsonObject{{QStringLiteral("size"), QJsonArray{500, 700}}},
                           QJsonObject{{QStringLiteral("size"), QJsonArray{200, 100}}}};
    QVERIFY(book.Make(QJsonObject{{QStringLiteral("pages"), pages}},
                      {QStringLiteral("--mutate"), QStringLiteral("missing-page=0")}));
    QVERIFY(book.Open());
    TPdfDocument* doc = book.Document();
    // Page 0 cannot be loaded, so the default size comes from page 1, and page 0 takes up that
    // size in the layout instead of its described 300 x 400.
    QCOMPARE(doc->DefaultSize(), QSizeF(500, 700));
    QCOMPARE(int(doc->Page(0)->State()), int(EPdfBlockState::NotLoadable));
    QCOMPARE(doc->Layout()->PageRect(0), QRectF(0, 0, 500, 700));
    QCOMPARE(doc->Layout()->PageRect(2), QRectF(0, 1400, 200, 100));
    QVERIFY(doc->Page(0)->Find(QStringLiteral("x")).isEmpty());
}

void TestPdfDocument::clearRepaintFlagLeavesTheImage()
{
    QVERIFY(mBook.Open(mCache));
    TPdfDocument* doc = mBook.Document();
    doc->Resize(QSize(800, 600));
    QImage* first = doc->PaintPages(Qt::gray);
    QVERIFY(first);
    // Marks the document's own buffer. If the next PaintPages draws nothing, the magenta survives;
    // once a repaint is requested, it has to disappear from the same buffer.
    first->fill(Qt::magenta);
    QVERIFY(!doc->Layout()->NeedsRepaint());
    QCOMPARE(doc->PaintPages(Qt::gray), first);
    QCOMPARE(first->pixel(400, 300), QColor(Qt::magenta).rgb());
    doc->SetNeedsRepaint(true);
    doc->PaintPages(Qt::gray);
    QVERIFY(first->pixel(400, 300) != QColor(Qt::magenta).rgb());
}

void TestPdfDocument::resizeToTheSameSizeChangesNothing()
{
    QVERIFY(mBook.Open(mCache));
    TPdfDocument* doc = mBook.Document();
    doc->Resize(QSize(800, 600));
    QImage* buffer = doc->PaintPages(Qt::gray);
    // Changes the layout without the document knowing. If a Resize to the known 800 x 600 did any
    // work, the width would go back from 10 to 800.
    doc->Layout()->SetViewportSize(10, 10);
    doc->Layout()->ClearRepaint();
    doc->Resize(QSize(800, 600));
    QCOMPARE(doc->PaintPages(Qt::gray), buffer);
    QCOMPARE(doc->Layout()->ViewportWidth(), 10.0);
    QVERIFY(!doc->Layout()->NeedsRepaint());
    doc->Resize(QSize(640, 480));
    QCOMPARE(doc->Layout()->ViewportWidth(), 640.0);
    QCOMPARE(doc->PaintPages(Qt::gray)->size(), QSize(640, 480));
}

void TestPdfDocument::prefetchFollowsTheScrollDirection()
{
    QVERIFY(mBook.Open(mCache));
    TPdfDocument* doc = mBook.Document();
    TPdfPageLayout* layout = doc->Layout();
    doc->Resize(QSize(800, 600));
    // Parks the first render, so the engine cannot empty its queue while the test reads it.
    mFake->Hold(true);
    layout->ScrollToPage(4);
    doc->PaintPages(Qt::gray);
    int first = 0, end = 0;
    layout->VisibleRange(first, end);
    QCOMPARE(first, 4);
    // Once a render has started and is held, the engine takes nothing more, so later snapshots of
    // the queue can be compared.
    QVERIFY(mFake->WaitStarted(1));
    // end is one past the last visible page, so it names the page just below the view.
    QVERIFY(PagesOf(mCache->Engine()->QueuedTasks()).contains(end));
    // Keeping still asks for nothing new.
    const QList<TPageRenderItem> before = mCache->Engine()->QueuedTasks();
    // Without the flag PaintPages would return the old buffer without drawing, and an unchanged
    // queue would prove nothing.
    doc->SetNeedsRepaint(true);
    doc->PaintPages(Qt::gray);
    QCOMPARE(mCache->Engine()->QueuedTasks(), before);
    // Scrolling up asks for the page above the view.
    layout->ScrollToPage(3);
    doc->PaintPages(Qt::gray);
    // The view now begins at page 3, which makes page 2 the one above it.
    QVERIFY(PagesOf(mCache->Engine()->QueuedTasks()).contains(2));
    // Scrolling down asks for the page below it.
    layout->ScrollToPage(4);
    doc->PaintPages(Qt::gray);
    layout->VisibleRange(first, end);
    QVERIFY(PagesOf(mCache->Engine()->QueuedTasks()).contains(end));
}

void TestPdfDocument::renderItemWanted_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("dw");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QRect>("block");
    QTest::addColumn<bool>("wanted");
    // The only wanted row; each row after it changes one thing, so a failure points to a single
    // check.
    QTest::newRow("visible block") << 0 << 0 << 0 << QRect(0, 0, 100, 100) << true;
    QTest::newRow("negative page") << -1 << 0 << 0 << QRect(0, 0, 100, 100) << false;
    // Ten pages are numbered 0 to 9, so 10 is the first number out of range.
    QTest::newRow("past the last page") << 10 << 0 << 0 << QRect(0, 0, 100, 100) << false;
    QTest::newRow("scrolled out") << 6 << 0 << 0 << QRect(0, 0, 100, 100) << false;
    // One pixel of difference in page width is enough to make an item stale.
    QTest::newRow("older zoom") << 0 << 1 << 0 << QRect(0, 0, 100, 100) << false;
    QTest::newRow("older rotation") << 0 << 0 << 1 << QRect(0, 0, 100, 100) << false;
    // Page 0 is in view, but the block starts at y 700, below the 600 pixels of the view.
    QTest::newRow("outside the view") << 0 << 0 << 0 << QRect(0, 700, 100, 90) << false;
}

void TestPdfDocument::renderItemWanted()
{
    QFETCH(int, page);
    QFETCH(int, dw);
    QFETCH(int, rotation);
    QFETCH(QRect, block);
    QFETCH(bool, wanted);
    QVERIFY(mBook.Open(mCache));
    TPdfDocument* doc = mBook.Document();
    doc->Resize(QSize(800, 600));
    TPageRenderItem item;
    item.page = page;
    // Sizes come from the current layout, so the item matches the zoom unless dw shifts it. qMax
    // keeps a negative page from being used to ask the layout for a size.
    item.width = int(doc->Layout()->PageWidth(qMax(page, 0))) + dw;
    item.height = int(doc->Layout()->PageHeight(qMax(page, 0)));
    item.rotation = rotation;
    item = item.WithBlock(block.x(), block.y(), block.width(), block.height());
    QCOMPARE(doc->IsRenderItemWanted(item), wanted);
}

void TestPdfDocument::zoomChangeCancelsTheCurrentRenderAndScrollKeepsThePrefetch()
{
    QVERIFY(mBook.Open(mCache));
    TPdfDocument* doc = mBook.Document();
    doc->Resize(QSize(800, 600));
    mFake->Hold(true);
    doc->PaintPages(Qt::gray);
    QVERIFY(mFake->WaitStarted(1));
    // Page 1 is queued ahead of need while the render that started first is held.
    QVERIFY(PagesOf(mCache->Engine()->QueuedTasks()).contains(1));
    // A small scroll keeps the neighbour's prefetch and the running render.
    doc->Layout()->SetScrollY(100);
    doc->PaintPages(Qt::gray);
    QVERIFY(PagesOf(mCache->Engine()->QueuedTasks()).contains(1));
    QCOMPARE(mFake->Cancelled(), 0);
    // The new zoom changes the page width, so the running render is out of date. The fake leaves
    // its wait on a cancel even while held.
    doc->Layout()->SetZoomParam(TPdfZoomParam{2.0, 0});
    doc->PaintPages(Qt::gray);
    // Polled, because the count goes up on the render thread some time after PaintPages returns.
    QTRY_COMPARE(mFake->Cancelled(), 1);
    const int width = int(doc->Layout()->PageWidth(0));
    // Tasks queued for the old zoom must be gone: whatever is left has the new width.
    for (const TPageRenderItem& task : mCache->Engine()->QueuedTasks())
        QCOMPARE(task.width, width);
}

void TestPdfDocument::stopDuringABlockedLoadThenDelete()
{
    const int repeats = StopRuns();
    for (int i = 0; i < repeats; ++i) {
        // Allows 0, 1 or 2 reads in turn, so the stall hits the load at different depths.
        TBlockingFile file(mBook.Path(), i % 3);
        auto* doc = new TPdfDocument(mBook.Path(), mCache, &file);
        TPdfDocLoader loader;
        loader.SetDocument(doc);
        loader.start();
        // Stop is timed only once the loader sits in a blocked read. Nothing else in the test
        // aborts the file, so Stop has to do it for the thread to end.
        QVERIFY(file.WaitBlocked());
        QElapsedTimer timer;
        timer.start();
        loader.Stop();
        // The thread must be over when Stop returns, since doc is deleted right after. The file
        // and the loader are locals and outlive doc.
        QVERIFY(loader.isFinished());
        QVERIFY(timer.elapsed() < 2000);
        QVERIFY(!doc->IsReady());
        delete doc;
    }
}

void TestPdfDocument::stopDuringAHeavyRenderThenDelete()
{
    // The real renderer takes the fake's place, so mFake is out of use until a new fake is
    // installed at the end.
    mCache->Engine()->SetRenderer(std::make_unique<TMuPdfBlockRenderer>());
    const int repeats = StopRuns();
    for (int i = 0; i < repeats; ++i) {
        TLocalFile file(mHeavy.Path());
        auto* doc = new TPdfDocument(mHeavy.Path(), mCache, &file);
        doc->Load();
        doc->BuildPages();
        QVERIFY(doc->IsReady());
        doc->Resize(QSize(800, 600));
        doc->PaintPages(Qt::gray);
        // The current task has a negative page while the engine is idle; waiting for a real one
        // ensures that the deletion interrupts a running render.
        QTRY_VERIFY_WITH_TIMEOUT(mCache->Engine()->CurrentTask().page >= 0, 5000);
        QElapsedTimer timer;
        timer.start();
        // Deleting the document has to cancel the render and stop the engine's thread before the
        // file it reads goes out of scope. A page with two million operators would otherwise keep
        // it busy. The next round uses the same engine, so it must be able to start again.
        delete doc;
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(mCache->Engine()->isFinished());
    }
    // cleanup calls Hold through mFake, so it needs a live fake again.
    auto fake = std::make_unique<TFakeBlockRenderer>();
    mFake = fake.get();
    mCache->Engine()->SetRenderer(std::move(fake));
}

QTEST_MAIN(TestPdfDocument)
#include "TestPdfDocument.moc"
