/*
 * Cuts a page into blocks of bounded size, keeps the rendered ones in memory and assembles the
 * visible part of a page from them. DrawPage copies the cached blocks into the view and queues the
 * others with the engine; each finished block comes back through onBlockRenderFinished, which
 * stores it and passes the signal on, so that a later draw finds it. Blocks are looked up by
 * equality, so every path has to cut a page in the same way, through VisitBlocks and starting from
 * the whole page.
 */
#include "pdf/TPdfRenderCacheMgr.h"

#include "pdf/TPdfRenderEngine.h"

#include <QFontMetrics>
#include <QPainter>
#include <cstring>

TPdfRenderCacheMgr::TPdfRenderCacheMgr(QObject* parent) : QObject(parent), mEngine(new TPdfRenderEngine(this))
{
    // The engine emits from its worker thread, so the item reaches this object through a queued
    // connection, which needs the type registered. The slot then runs in this object's own thread,
    // and mBlocks needs no lock.
    qRegisterMetaType<TPageRenderItem>("TPageRenderItem");
    connect(mEngine, &TPdfRenderEngine::sigBlockRenderFinished, this, &TPdfRenderCacheMgr::onBlockRenderFinished);
}

TPdfRenderCacheMgr::~TPdfRenderCacheMgr()
{
    Clear(true);
}

bool TPdfRenderCacheMgr::VisitBlocks(const TPageRenderItem& block, const QRect& filter,
                                     const std::function<bool(const TPageRenderItem&)>& visit) const
{
    // A block outside the filter is skipped with its whole subtree but still answers true, because
    // false would end the visit of its siblings too. A null filter lets every block through.
    if (!filter.isNull() && !block.BlockRect().intersects(filter))
        return true;
    const quint64 w = quint64(qMax(block.blockWidth, 0)), h = quint64(qMax(block.blockHeight, 0));
    // Four bytes a pixel. A 3000 x 4000 page needs 48,000,000 bytes, above the limit of
    // 16,777,216, so it is halved to 3000 x 2000 (24,000,000) and then to 1500 x 2000
    // (12,000,000), which gives four blocks. The 1 x 1 test ends the recursion whatever the limit
    // is.
    if (w * h * 4 <= mBlockLimit || (w <= 1 && h <= 1))
        return visit(block);
    TPageRenderItem first, second;
    if (block.blockWidth > block.blockHeight) {
        const int half = block.blockWidth / 2;
        first = block.WithBlock(block.x, block.y, half, block.blockHeight);
        // The second half takes the remainder, so an odd width of 1001 becomes 500 and 501 and no
        // column is lost.
        second = block.WithBlock(block.x + half, block.y, block.blockWidth - half, block.blockHeight);
    } else {
        const int half = block.blockHeight / 2;
        first = block.WithBlock(block.x, block.y, block.blockWidth, half);
        second = block.WithBlock(block.x, block.y + half, block.blockWidth, block.blockHeight - half);
    }
    return VisitBlocks(first, filter, visit) && VisitBlocks(second, filter, visit);
}

void TPdfRenderCacheMgr::SplitBlocks(const TPageRenderItem& page, QList<TPageRenderItem>& out) const
{
    VisitBlocks(page, QRect(), [&out](const TPageRenderItem& b) {
        out.append(b);
        return true;
    });
}

void TPdfRenderCacheMgr::SplitVisibleBlocks(const TPageRenderItem& page, const QRect& view,
                                            QList<TPageRenderItem>& out) const
{
    // Without this test a null view would reach VisitBlocks as "no filter" and yield every block
    // of the page.
    if (view.isEmpty())
        return;
    VisitBlocks(page, view, [&out](const TPageRenderItem& b) {
        out.append(b);
        return true;
    });
}

const TPageRenderItem* TPdfRenderCacheMgr::FindBlock(const TPageRenderItem& block) const
{
    // Searches from the newest end. The pointer returned leads into mBlocks, so use it before
    // anything is added to or removed from the cache.
    for (int i = mBlocks.size() - 1; i >= 0; --i) {
        if (mBlocks[i] == block)
            return &mBlocks[i];
    }
    return nullptr;
}

QImage TPdfRenderCacheMgr::FindBitmap(const TPageRenderItem& block) const
{
    const TPageRenderItem* found = FindBlock(block);
    return found ? found->image : QImage();
}

void TPdfRenderCacheMgr::CopyBlock(const TPageRenderItem& block, const QRect& view, QImage* image)
{
    // Block and view are both in page pixels, while the image starts at the view's corner. With a
    // block at x 500, 1000 wide, and a view at x 600, 300 wide, the copy starts at column 100 of
    // the block and column 0 of the image and takes 300 pixels, or 1200 bytes, a row.
    const QRect part = block.BlockRect() & view;
    const QImage& src = block.image;
    if (src.isNull() || src.format() != QImage::Format_RGB32 || src.bytesPerLine() <= 0)
        return;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const int dy = y - view.y();
        if (dy < 0 || dy >= image->height())
            continue;
        const int x0 = qMax(part.left(), view.x()), x1 = qMin(part.right(), view.x() + image->width() - 1);
        if (x1 < x0)
            continue;
        const uchar* from = src.constScanLine(y - block.y) + (x0 - block.x) * 4;
        uchar* to = image->scanLine(dy) + (x0 - view.x()) * 4;
        // RGB32 carries an opaque alpha, so its bytes are the view's ARGB32 bytes.
        std::memcpy(to, from, size_t(x1 - x0 + 1) * 4);
    }
}

int TPdfRenderCacheMgr::DrawPage(const TPageRenderItem& view, QImage* image, bool loadingText)
{
    if (!image || image->isNull() || view.page == -1)
        return -1;
    // The cut starts from the whole page and not from the view, so scrolling asks for the same
    // blocks again and finds them in the cache.
    const TPageRenderItem page = view.WithBlock(0, 0, view.width, view.height);
    const QRect viewRect = view.BlockRect();
    bool nothingCached = true;
    QList<TPageRenderItem> blocks;
    SplitVisibleBlocks(page, viewRect, blocks);
    for (const TPageRenderItem& block : qAsConst(blocks)) {
        if (const TPageRenderItem* cached = FindBlock(block)) {
            nothingCached = false;
            CopyBlock(*cached, viewRect, image);
            continue;
        }
        // Asking again on every repaint does no harm, since the engine ignores a block that is
        // already queued or being rendered. If its queue overflows, the next draw that still
        // misses the block requests it anew.
        mEngine->AddTask(block, true);
        // Clipped to the image, so the rows and columns filled below stay inside its memory.
        const QRect part = (block.BlockRect() & viewRect).translated(-viewRect.topLeft()) & image->rect();
        for (int y = part.top(); y <= part.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(image->scanLine(y)) + part.left(), part.width(), 0xFFFFFFFFu);
    }
    if (loadingText && nothingCached)
        DrawLoadingText(view, image);
    return 0;
}

void TPdfRenderCacheMgr::DrawLoadingText(const TPageRenderItem& view, QImage* image)
{
    // Only the part of the view that lies on the page counts, so the text is centred on the
    // visible paper; it is left out when it does not fit there.
    QRect r = view.BlockRect() & QRect(0, 0, view.width, view.height);
    if (r.isEmpty())
        return;
    const QString text = QString::fromUtf8("Loading... ");
    QPainter painter(image);
    painter.setPen(Qt::black);
    const QRect box = painter.fontMetrics().boundingRect(text);
    r.translate(-view.x, -view.y);
    if (r.width() >= box.width() && r.height() >= box.height())
        painter.drawText(r, Qt::AlignCenter, text);
}

void TPdfRenderCacheMgr::Prefetch(const TPageRenderItem& page)
{
    int asked = 0;
    const TPageRenderItem whole = page.WithBlock(0, 0, page.width, page.height);
    // Stops after two requests; cached blocks do not count. With four blocks of which the first is
    // cached, the second and third are requested and the fourth is not visited.
    VisitBlocks(whole, QRect(), [this, &asked](const TPageRenderItem& block) {
        if (FindBlock(block))
            return true;
        mEngine->AddTask(block, false);
        return ++asked < 2;
    });
}

bool TPdfRenderCacheMgr::IsViewCached(const TPageRenderItem& view) const
{
    return VisitBlocks(view.WithBlock(0, 0, view.width, view.height), view.BlockRect(),
                       [this](const TPageRenderItem& block) { return FindBlock(block) != nullptr; });
}

void TPdfRenderCacheMgr::onBlockRenderFinished(TPageRenderItem item)
{
    if (!item.image.isNull()) {
        while (mBlocks.size() >= mBlockCountLimit)
            mBlocks.removeFirst();
        mBlocks.append(item);
    } else {
        // A null image means the render got no buffer, so the older half of the cache is given up
        // to free memory: of 9 blocks the newest 4 stay.
        const int keep = mBlocks.size() / 2;
        while (mBlocks.size() > keep)
            mBlocks.removeFirst();
    }
    emit sigBlockRenderFinished(item);
}

void TPdfRenderCacheMgr::Clear(bool stopEngine)
{
    if (stopEngine)
        mEngine->Stop();
    // The cached images are let go before the engine releases its buffers, and the engine is
    // stopped before both, so the worker is not drawing into one meanwhile.
    mBlocks.clear();
    // A closed book's memory goes back to the system; the next book fills its cache afresh.
    if (stopEngine)
        mEngine->ReleaseBuffers();
    mBlockLimit = kBlockLimit;
    mBlockCountLimit = kBlockCountLimit;
}

bool TPdfRenderCacheMgr::FindScaled(const TPageRenderItem& block, TPageRenderItem& out) const
{
    if (block.width <= 0 || block.height <= 0)
        return false;
    for (int i = mBlocks.size() - 1; i >= 0; --i) {
        const TPageRenderItem& c = mBlocks[i];
        if (c.page != block.page || c.rotation != block.rotation)
            continue;
        const double sx = double(c.width) / block.width, sy = double(c.height) / block.height;
        // Maps the block onto the size at which another block of the same page and rotation was
        // rendered. For a 1000 x 2000 page cached at 500 x 1000, the block at 100, 400 of 500 x
        // 500 becomes 50, 200 of 250 x 250. Only the page size is taken from the cached block; out
        // stays untouched when false is returned.
        TPageRenderItem scaled = block.WithBlock(int(block.x * sx), int(block.y * sy), int(block.blockWidth * sx),
                                                 int(block.blockHeight * sy));
        scaled.width = c.width;
        scaled.height = c.height;
        if (quint64(qMax(scaled.blockWidth, 0)) * quint64(qMax(scaled.blockHeight, 0)) * 4 <= mBlockLimit) {
            out = scaled;
            return true;
        }
    }
    return false;
}
