/*
 * Checks how pages are split into blocks and how these are queued, rendered on a worker thread,
 * cached and painted, with a fake renderer doing the drawing. The engine reached through the cache
 * manager takes ownership of the fake, and the fixture keeps a bare pointer to steer it. While the
 * fake is held, the worker stays on its current block, so a test can fill and read the queue
 * without racing it. Results arrive through sigBlockRenderFinished, or are handed straight to
 * onBlockRenderFinished() where no thread is needed. Further tests cover the pool that keeps the
 * blocks' memory for reuse.
 */
#include "pdf/TPdfBlockBuffers.h"
#include "pdf/TPdfRenderCacheMgr.h"
#include "pdf/TPdfRenderEngine.h"
#include "tests/pdf/TFakeBlockRenderer.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>
#include <sys/mman.h>

namespace {

// A block of a page fixed at 1000 x 1000; tests tell blocks apart by page and position.
TPageRenderItem Block(int page, int x, int y = 0, int w = 100, int h = 100)
{
    TPageRenderItem item;
    item.page = page;
    item.width = 1000;
    item.height = 1000;
    item.x = x;
    item.y = y;
    item.blockWidth = w;
    item.blockHeight = h;
    return item;
}

// The block covers w x h from the corner while the page size stays 1000 x 1000; Sized() sets the
// page size as well.
TPageRenderItem Page(int page, int w, int h)
{
    return Block(page, 0, 0, w, h).WithBlock(0, 0, w, h);
}

// A whole page as one block, at the given size. The size stands for the zoom, so the same page at
// another size is a different item.
TPageRenderItem Sized(int page, int w, int h)
{
    TPageRenderItem item = Page(page, w, h);
    item.width = w;
    item.height = h;
    return item;
}

// A finished block as the worker reports it.
TPageRenderItem Finished(TPageRenderItem item, QRgb colour = qRgb(1, 2, 3))
{
    item.image = QImage(item.blockWidth, item.blockHeight, QImage::Format_RGB32);
    item.image.fill(colour);
    return item;
}

QRect Rect(const TPageRenderItem& b)
{
    return b.BlockRect();
}

} // namespace

class TestPdfRenderQueue : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nineUrgentTasksDropTheFirstAndRenderTheLastFirst();
    void requeueMovesUrgentToTheEndAndLeavesOthers();
    void taskEqualToTheCurrentIsIgnored();
    void stopEndsALongRender();
    void blockWithoutBufferIsReportedNull();
    void freedBufferServesTheNextImageOfItsByteSize_data();
    void freedBufferServesTheNextImageOfItsByteSize();
    void pageSizedBlockIsAdvisedForHugePages();
    void keptBuffersAreBoundedAndMayOutliveTheirKeeper_data();
    void keptBuffersAreBoundedAndMayOutliveTheirKeeper();
    void reusedBufferIsHandedToTheRendererWhite();
    void closedBookGivesItsBuffersBack();
    void splitBlocks_data();
    void splitBlocks();
    void prunedSplitIsTheFullSplitFilteredToTheView_data();
    void prunedSplitIsTheFullSplitFilteredToTheView();
    void cacheEvictsTheOldestAndHalvesOnFailure();
    void pageWithNothingCachedShowsWhiteAndLoadingText_data();
    void pageWithNothingCachedShowsWhiteAndLoadingText();
    void oneCachedBlockShowsWithoutTheText();
    void zoomChangeMakesCachedBlocksUnreachable();
    void failedBlockIsNotAskedForAgain();
    void prefetchAsksForTwoBlocksBehindUrgentOnes();

private:
    TPdfRenderCacheMgr* mCache = nullptr;
    // Owned by the engine, so it may be used only between init() and the delete in cleanup().
    TFakeBlockRenderer* mFake = nullptr;
};

void TestPdfRenderQueue::init()
{
    mCache = new TPdfRenderCacheMgr;
    auto fake = std::make_unique<TFakeBlockRenderer>();
    // The bare pointer has to be taken before the move below leaves the unique_ptr empty.
    mFake = fake.get();
    mCache->Engine()->SetRenderer(std::move(fake));
}

void TestPdfRenderQueue::cleanup()
{
    // Lets a held render go on. This has to come before the delete, because the fake belongs to
    // the engine and must not be touched afterwards.
    mFake->Hold(false);
    delete mCache;
    mCache = nullptr;
}

void TestPdfRenderQueue::nineUrgentTasksDropTheFirstAndRenderTheLastFirst()
{
    TPdfRenderEngine* engine = mCache->Engine();
    mFake->Hold(true);
    // This block keeps the held worker busy, so the tasks added next all stay in the queue.
    engine->AddTask(Block(0, 0), true);
    QVERIFY(mFake->WaitStarted(1));
    for (int i = 1; i <= 9; ++i)
        engine->AddTask(Block(1, i * 100), true);
    const QList<TPageRenderItem> queued = engine->QueuedTasks();
    // Nine were added at 100 to 900 and the queue holds eight, so the oldest, at 100, is gone.
    QCOMPARE(queued.size(), 8);
    QCOMPARE(queued.first(), Block(1, 200));
    QCOMPARE(queued.last(), Block(1, 900));
    mFake->Hold(false);
    // Nine starts: the held block and the eight from the queue. The worker takes from the end, so
    // 900 follows the held block and 200 comes last.
    QVERIFY(mFake->WaitStarted(9));
    QCOMPARE(mFake->Started().at(1), Block(1, 900));
    QCOMPARE(mFake->Started().at(8), Block(1, 200));
}

void TestPdfRenderQueue::requeueMovesUrgentToTheEndAndLeavesOthers()
{
    TPdfRenderEngine* engine = mCache->Engine();
    mFake->Hold(true);
    engine->AddTask(Block(0, 0), true);
    QVERIFY(mFake->WaitStarted(1));
    for (int i = 1; i <= 4; ++i)
        engine->AddTask(Block(1, i * 100), true);
    // Asking again without urgency leaves the block at its place, second of 100, 200, 300, 400.
    // The urgent request then makes the order 100, 300, 400, 200, with nothing doubled.
    engine->AddTask(Block(1, 200), false);
    QCOMPARE(engine->QueuedTasks().at(1), Block(1, 200));
    engine->AddTask(Block(1, 200), true);
    QCOMPARE(engine->QueuedTasks().last(), Block(1, 200));
    QCOMPARE(engine->QueuedTasks().size(), 4);
    engine->AddTask(Block(2, 0), false);
    // A new task that is not urgent goes to the front, the end that is rendered last.
    QCOMPARE(engine->QueuedTasks().first(), Block(2, 0));
}

void TestPdfRenderQueue::taskEqualToTheCurrentIsIgnored()
{
    TPdfRenderEngine* engine = mCache->Engine();
    mFake->Hold(true);
    engine->AddTask(Block(0, 0), true);
    QVERIFY(mFake->WaitStarted(1));
    // The worker is on this very block, so a second request would only render it twice.
    engine->AddTask(Block(0, 0), true);
    QVERIFY(engine->QueuedTasks().isEmpty());
}

void TestPdfRenderQueue::stopEndsALongRender()
{
    TPdfRenderEngine* engine = mCache->Engine();
    QSignalSpy finished(mCache, &TPdfRenderCacheMgr::sigBlockRenderFinished);
    mFake->Hold(true);
    engine->AddTask(Block(0, 0), true);
    engine->AddTask(Block(0, 100), true);
    QVERIFY(mFake->WaitStarted(1));
    QElapsedTimer timer;
    timer.start();
    // The fake is still held, so Stop() can return only by cancelling the render under way. The
    // other block is still queued and never starts, hence one cancellation.
    engine->Stop();
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY(engine->isFinished());
    QCOMPARE(mFake->Cancelled(), 1);
    // Signals from the worker thread are delivered by the event loop; running it briefly would
    // bring one that was sent after all.
    QTest::qWait(20);
    QCOMPARE(finished.count(), 0);
    // A later task starts the worker again.
    mFake->Hold(false);
    engine->AddTask(Block(0, 200), true);
    QVERIFY(finished.wait(5000));
}

void TestPdfRenderQueue::blockWithoutBufferIsReportedNull()
{
    QSignalSpy finished(mCache, &TPdfRenderCacheMgr::sigBlockRenderFinished);
    // At 4 bytes a pixel this block needs 2^62 bytes, which can't be allocated.
    mCache->Engine()->AddTask(Block(0, 0, 0, 1 << 30, 1 << 30), true);
    QVERIFY(finished.wait(5000));
    const TPageRenderItem item = finished.first().first().value<TPageRenderItem>();
    // The block is still reported, with a null image and a state that names the reason, so a
    // listener doesn't wait for it in vain.
    QVERIFY(item.image.isNull());
    QCOMPARE(int(item.state), int(EPdfBlockState::NoBuffer));
}

void TestPdfRenderQueue::freedBufferServesTheNextImageOfItsByteSize_data()
{
    QTest::addColumn<QSize>("first");
    QTest::addColumn<QSize>("second");
    QTest::addColumn<bool>("reused");
    QTest::newRow("same size") << QSize(100, 100) << QSize(100, 100) << true;
    // Reuse goes by bytes, not by shape: 100 x 100 x 4 and 50 x 200 x 4 are both 40000, while one
    // row more needs 40400.
    QTest::newRow("same bytes, other shape") << QSize(100, 100) << QSize(50, 200) << true;
    QTest::newRow("one row more") << QSize(100, 100) << QSize(100, 101) << false;
    // A letter page at 150 dpi (2 MiB-aligned, advised for huge pages).
    QTest::newRow("page, same size") << QSize(1275, 1650) << QSize(1275, 1650) << true;
    // Both shapes take 8415000 bytes.
    QTest::newRow("page, same bytes, other shape") << QSize(1275, 1650) << QSize(2550, 825) << true;
    QTest::newRow("page, one row more") << QSize(1275, 1650) << QSize(1275, 1651) << false;
}

void TestPdfRenderQueue::freedBufferServesTheNextImageOfItsByteSize()
{
    QFETCH(QSize, first);
    QFETCH(QSize, second);
    QFETCH(bool, reused);
    TPdfBlockBuffers buffers(4);
    QImage image = buffers.Take(first.width(), first.height());
    QCOMPARE(image.size(), first);
    const uchar* bits = image.constBits();
    // Lets go of the only reference, which gives the memory back to the pool rather than freeing
    // it.
    image = QImage();
    QCOMPARE(buffers.Kept(), 1);
    const QImage next = buffers.Take(second.width(), second.height());
    QCOMPARE(next.size(), second);
    QCOMPARE(next.format(), QImage::Format_RGB32);
    QCOMPARE(next.bytesPerLine(), qsizetype(second.width() * 4));
    QCOMPARE(next.constBits() == bits, reused);
    QCOMPARE(buffers.Reused(), reused ? 1 : 0);
    // A reused buffer leaves the pool; one that doesn't fit stays there for a later request.
    QCOMPARE(buffers.Kept(), reused ? 0 : 1);
    // Every byte of the block is there to write, to its last one.
    QImage last = next;
    last.setPixel(second.width() - 1, second.height() - 1, 0xFF102030u);
    QCOMPARE(last.pixel(second.width() - 1, second.height() - 1), 0xFF102030u);
}

namespace {

// The VmFlags of the mapping that holds address, from /proc/self/smaps.
QByteArray MappingFlags(quintptr address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        // A mapping starts with a line like "7f00-7f10 rw-p", with a dash before the first space.
        // The lines of its fields follow, up to the next such line.
        if (dash > 0 && space > dash && !line.startsWith("VmFlags")) {
            bool ok1 = false, ok2 = false;
            const quintptr from = line.left(dash).toULongLong(&ok1, 16);
            const quintptr to = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
            // Both ends must read as hex numbers, or the line is treated as a field.
            if (ok1 && ok2) {
                // The end address is the first one past the mapping, so it does not belong to it.
                inside = address >= from && address < to;
                continue;
            }
        }
        // The flags follow the 8 characters of "VmFlags:".
        if (inside && line.startsWith("VmFlags:"))
            return line.mid(8).trimmed();
    }
    return {};
}

} // namespace

// A fresh page-sized block starts on a 2 MiB boundary and may be backed by huge pages.
void TestPdfRenderQueue::pageSizedBlockIsAdvisedForHugePages()
{
    constexpr quintptr kHuge = quintptr(2) << 20;
    // A trial mapping finds out whether the kernel takes the advice at all; without that the flag
    // checked below could never appear.
    void* probe = mmap(nullptr, 2 * kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    QVERIFY(probe != MAP_FAILED);
    const bool supported = madvise(probe, kHuge, MADV_HUGEPAGE) == 0;
    munmap(probe, 2 * kHuge);
    if (!supported)
        QSKIP("this kernel has no transparent huge pages");
    TPdfBlockBuffers buffers(4);
    // 8415000 bytes, a little more than four huge pages of 2097152.
    const QImage block = buffers.Take(1275, 1650);
    const quintptr start = quintptr(block.constBits());
    QCOMPARE(start % kHuge, quintptr(0));
    const QList<QByteArray> flags = MappingFlags(start).split(' ');
    // "hg" is the flag the kernel shows for a mapping advised to use huge pages.
    QVERIFY2(flags.contains("hg"), MappingFlags(start).constData());
}

void TestPdfRenderQueue::keptBuffersAreBoundedAndMayOutliveTheirKeeper_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("small block") << QSize(64, 32);
    QTest::newRow("page") << QSize(1275, 1650);
}

void TestPdfRenderQueue::keptBuffersAreBoundedAndMayOutliveTheirKeeper()
{
    QFETCH(QSize, size);
    // Declared outside the block, so it outlives the pool its memory came from.
    QImage survivor;
    {
        TPdfBlockBuffers buffers(2);
        QList<QImage> images;
        for (int i = 0; i < 3; ++i)
            images.append(buffers.Take(size.width(), size.height()));
        images.clear();
        // Three buffers come back and the pool holds two at most, so the third is freed.
        QCOMPARE(buffers.Kept(), 2);
        survivor = buffers.Take(size.width(), size.height());
        QCOMPARE(buffers.Reused(), 1);
    }
    // The keeper is gone: the image still owns its pixels, and letting go of it frees them.
    survivor.fill(Qt::red);
    QCOMPARE(survivor.pixel(size.width() - 1, size.height() - 1), qRgb(255, 0, 0));
    // The copy shares the pixels, so dropping the first image must not free them yet; that happens
    // with the last one.
    QImage copy = survivor;
    survivor = QImage();
    QCOMPARE(copy.pixel(0, 0), qRgb(255, 0, 0));
}

void TestPdfRenderQueue::reusedBufferIsHandedToTheRendererWhite()
{
    QSignalSpy finished(mCache, &TPdfRenderCacheMgr::sigBlockRenderFinished);
    mCache->Engine()->AddTask(Block(0, 0), true);
    QVERIFY(finished.wait(5000));
    // Kept only to compare addresses later; it is not read through.
    const uchar* coloured = finished.first().first().value<TPageRenderItem>().image.constBits();
    // The spy holds a copy of the item and with it the image; the buffer can return to the pool
    // only once that copy is gone too.
    finished.clear();
    mCache->Clear(false);
    // A page that cannot be drawn leaves the block as the worker handed it over.
    mFake->FailPage(1);
    mCache->Engine()->AddTask(Block(1, 0), true);
    QVERIFY(finished.wait(5000));
    const TPageRenderItem item = finished.first().first().value<TPageRenderItem>();
    // The same address shows that the coloured buffer was used again, so the white pixels below
    // prove it was wiped before the renderer got it.
    QCOMPARE(item.image.constBits(), coloured);
    QCOMPARE(mCache->Engine()->Buffers().Reused(), 1);
    for (int y = 0; y < item.image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(item.image.constScanLine(y));
        for (int x = 0; x < item.image.width(); ++x)
            QCOMPARE(line[x], 0xFFFFFFFFu);
    }
}

// Within a book the blocks' memory is kept for the next ones; a closed book's goes back.
void TestPdfRenderQueue::closedBookGivesItsBuffersBack()
{
    QSignalSpy finished(mCache, &TPdfRenderCacheMgr::sigBlockRenderFinished);
    mCache->Engine()->AddTask(Block(0, 0), true);
    QVERIFY(finished.wait(5000));
    finished.clear();
    mCache->Clear(false);
    // The worker lets go of its own copy of the block once its task has returned.
    QTRY_COMPARE(mCache->Engine()->Buffers().Kept(), 1);
    // With true the pool is emptied along with the cache; with false, as above, only the cached
    // blocks go.
    mCache->Clear(true);
    QCOMPARE(mCache->Engine()->Buffers().Kept(), 0);
}

void TestPdfRenderQueue::splitBlocks_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QList<QRect>>("blocks");
    // The limit is the area, 2048 x 2048 = 4194304 pixels. This page just meets it and stays
    // whole.
    QTest::newRow("2048 square") << 2048 << 2048 << QList<QRect>{QRect(0, 0, 2048, 2048)};
    // Too large by one column, so the longer side is halved: 2049 / 2 = 1024, and the second block
    // takes the odd pixel.
    QTest::newRow("2049 wide") << 2049 << 2048 << QList<QRect>{QRect(0, 0, 1024, 2048), QRect(1024, 0, 1025, 2048)};
    // With equal sides the height is halved. The parts stay 2049 wide, which is allowed because
    // their area is under the limit.
    QTest::newRow("square above") << 2049 << 2049 << QList<QRect>{QRect(0, 0, 2049, 1024), QRect(0, 1024, 2049, 1025)};
    QTest::newRow("3000x2000") << 3000 << 2000 << QList<QRect>{QRect(0, 0, 1500, 2000), QRect(1500, 0, 1500, 2000)};
    // Split twice: into two rows of 4096 x 2048, then each row into two squares. Blocks therefore
    // come row by row.
    QTest::newRow("4096 square") << 4096 << 4096
                                 << QList<QRect>{QRect(0, 0, 2048, 2048), QRect(2048, 0, 2048, 2048),
                                                 QRect(0, 2048, 2048, 2048), QRect(2048, 2048, 2048, 2048)};
}

void TestPdfRenderQueue::splitBlocks()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QList<QRect>, blocks);
    QList<TPageRenderItem> out;
    mCache->SplitBlocks(Sized(0, w, h), out);
    QList<QRect> rects;
    for (const TPageRenderItem& b : out)
        rects.append(Rect(b));
    QCOMPARE(rects, blocks);
}

void TestPdfRenderQueue::prunedSplitIsTheFullSplitFilteredToTheView_data()
{
    QTest::addColumn<QRect>("view");
    QTest::newRow("top left") << QRect(0, 0, 800, 600);
    QTest::newRow("middle") << QRect(19000, 25000, 1280, 800);
    QTest::newRow("straddling") << QRect(-300, 50000, 1280, 800);
    QTest::newRow("outside") << QRect(-5000, -5000, 800, 600);
}

void TestPdfRenderQueue::prunedSplitIsTheFullSplitFilteredToTheView()
{
    QFETCH(QRect, view);
    // A letter page at zoom 64.
    const TPageRenderItem page = Sized(3, 39168, 50688);
    QList<TPageRenderItem> all, pruned, filtered;
    mCache->SplitBlocks(page, all);
    // Nine halvings bring this page down to 2448 x 1584, which makes 512 blocks.
    QVERIFY(all.size() > 400);
    for (const TPageRenderItem& b : qAsConst(all)) {
        if (Rect(b).intersects(view))
            filtered.append(b);
    }
    mCache->SplitVisibleBlocks(page, view, pruned);
    // The order has to match as well, not just the set of blocks. A view outside the page gives
    // two empty lists.
    QCOMPARE(pruned, filtered);
}

void TestPdfRenderQueue::cacheEvictsTheOldestAndHalvesOnFailure()
{
    for (int i = 0; i < 33; ++i)
        mCache->onBlockRenderFinished(Finished(Block(0, i * 10)));
    // The cache holds 32, so the 33rd block pushes out the first one, at 0.
    QCOMPARE(mCache->Blocks().size(), 32);
    QVERIFY(!mCache->FindBlock(Block(0, 0)));
    QVERIFY(mCache->FindBlock(Block(0, 10)));
    mCache->Clear(false);
    for (int i = 0; i < 9; ++i)
        mCache->onBlockRenderFinished(Finished(Block(0, i * 10)));
    // An item without an image reports a failure, and the cache drops its older part: of nine
    // blocks the newest four stay, those at 50 to 80.
    mCache->onBlockRenderFinished(Block(0, 500));
    QCOMPARE(mCache->Blocks().size(), 4);
    QVERIFY(mCache->FindBlock(Block(0, 50)));
    QVERIFY(!mCache->FindBlock(Block(0, 40)));
}

void TestPdfRenderQueue::pageWithNothingCachedShowsWhiteAndLoadingText_data()
{
    QTest::addColumn<QRect>("view");
    QTest::addColumn<bool>("text");
    QTest::newRow("whole page visible") << QRect(-100, -50, 400, 300) << true;
    // Only a corner of 10 x 10 pixels of the 200 x 100 page is in view, too little for the text.
    QTest::newRow("visible part too small") << QRect(190, 90, 400, 300) << false;
}

void TestPdfRenderQueue::pageWithNothingCachedShowsWhiteAndLoadingText()
{
    QFETCH(QRect, view);
    QFETCH(bool, text);
    // Keeps the requested blocks from arriving, so the page is painted with nothing cached.
    mFake->Hold(true);
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    TPageRenderItem v = Sized(0, 200, 100).WithBlock(view.x(), view.y(), view.width(), view.height());
    QCOMPARE(mCache->DrawPage(v, &image, true), 0);
    // The part of the page that falls on the image: a view starting at -100, -50 puts the page's
    // corner at 100, 50.
    const QRect onImage = QRect(0, 0, 200, 100).translated(-view.topLeft()) & image.rect();
    int dark = 0, white = 0;
    for (int y = onImage.top(); y <= onImage.bottom(); ++y) {
        for (int x = onImage.left(); x <= onImage.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            // On a white page only the letters of the text can be dark.
            dark += qGray(c) < 128 ? 1 : 0;
            white += c == 0xFFFFFFFFu ? 1 : 0;
        }
    }
    QCOMPARE(dark > 0, text);
    QVERIFY(white > onImage.width() * onImage.height() / 2);
    // The last pixel lies beside the page, so the painter must have left its grey alone.
    QCOMPARE(image.pixel(image.width() - 1, image.height() - 1), QColor(Qt::gray).rgb());
}

void TestPdfRenderQueue::oneCachedBlockShowsWithoutTheText()
{
    mFake->Hold(true);
    const TPageRenderItem page = Sized(0, 3000, 2000);
    QList<TPageRenderItem> blocks;
    mCache->SplitBlocks(page, blocks);
    QCOMPARE(blocks.size(), 2);
    mCache->onBlockRenderFinished(Finished(blocks.first(), qRgb(200, 10, 10)));
    QImage image(3000, 200, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    // The view starts at 900 and the page is 2000 high, so row 100 is its middle, where a loading
    // text would be looked for first.
    QCOMPARE(mCache->DrawPage(page.WithBlock(0, 900, 3000, 200), &image, true), 0);
    QCOMPARE(image.pixel(10, 100), qRgb(200, 10, 10));
    // The missing right half is plain white: one cached block in view is enough to leave the text
    // out.
    QCOMPARE(image.pixel(2990, 100), 0xFFFFFFFFu);
    int dark = 0;
    for (int x = 1500; x < 3000; ++x)
        dark += qGray(image.pixel(x, 100)) < 128 ? 1 : 0;
    QCOMPARE(dark, 0);
}

void TestPdfRenderQueue::zoomChangeMakesCachedBlocksUnreachable()
{
    mFake->Hold(true);
    mCache->onBlockRenderFinished(Finished(Sized(0, 200, 100), qRgb(9, 9, 9)));
    QImage image(200, 100, QImage::Format_ARGB32);
    mCache->DrawPage(Sized(0, 200, 100), &image, true);
    QCOMPARE(image.pixel(5, 5), qRgb(9, 9, 9));
    // The page size is part of what a block is found by, so at 300 x 150 the block made for 200 x
    // 100 no longer matches. The page turns white instead of showing it scaled.
    mCache->DrawPage(Sized(0, 300, 150).WithBlock(0, 0, 200, 100), &image, true);
    QCOMPARE(image.pixel(5, 5), 0xFFFFFFFFu);
}

void TestPdfRenderQueue::failedBlockIsNotAskedForAgain()
{
    QSignalSpy finished(mCache, &TPdfRenderCacheMgr::sigBlockRenderFinished);
    mFake->FailPage(4);
    QImage image(200, 100, QImage::Format_ARGB32);
    mCache->DrawPage(Sized(4, 200, 100), &image, true);
    QVERIFY(finished.wait(5000));
    const TPageRenderItem result = finished.first().first().value<TPageRenderItem>();
    QCOMPARE(int(result.state), int(EPdfBlockState::NotLoadable));
    // The failed result stays in the cache without a picture, and that entry is what stops the
    // next paint from asking again.
    QVERIFY(mCache->FindBlock(Sized(4, 200, 100)));
    mFake->Hold(true);
    mCache->DrawPage(Sized(4, 200, 100), &image, true);
    QVERIFY(mCache->Engine()->QueuedTasks().isEmpty());
    // Together with the empty queue this rules out a new request: it would either still be waiting
    // or have been started.
    QCOMPARE(mFake->Started().size(), 1);
}

void TestPdfRenderQueue::prefetchAsksForTwoBlocksBehindUrgentOnes()
{
    TPdfRenderEngine* engine = mCache->Engine();
    mFake->Hold(true);
    engine->AddTask(Block(9, 0), true);
    QVERIFY(mFake->WaitStarted(1));
    engine->AddTask(Block(8, 0), true);
    // 8000 x 2000 splits into four blocks of 2000 x 2000, of which only the first two are asked
    // for.
    mCache->Prefetch(Sized(2, 8000, 2000));
    const QList<TPageRenderItem> queued = engine->QueuedTasks();
    QCOMPARE(queued.size(), 3);
    QCOMPARE(queued.last(), Block(8, 0));
    QCOMPARE(queued.at(0).page, 2);
    QCOMPARE(queued.at(1).page, 2);
    QCOMPARE(Rect(queued.at(1)), QRect(0, 0, 2000, 2000));
    // Each prefetched block goes to the front, so the second stands before the first. Taken from
    // the end, the urgent block comes first, then the page's blocks from left to right.
    QCOMPARE(Rect(queued.at(0)), QRect(2000, 0, 2000, 2000));
}

QTEST_MAIN(TestPdfRenderQueue)
#include "TestPdfRenderQueue.moc"
