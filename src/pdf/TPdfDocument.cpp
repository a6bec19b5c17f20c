/*
 * Opens a PDF book and keeps what is needed to show it: page records, a layout in view
 * coordinates, a back buffer, a search result list and a text selection. Load must come first and
 * BuildPages second; the painting, search and selection methods work on the pages and rectangles
 * those two leave behind. PaintPages composes the visible pages from the block cache, whose
 * pending tasks are checked against the current layout so that outdated ones fall away. A stop
 * request from another thread is final and is polled between steps.
 */
#include "pdf/TPdfDocument.h"

#include "pdf/TAbstractFile.h"
#include "pdf/TPdfPage.h"
#include "pdf/TPdfPageLayout.h"
#include "pdf/TPdfRenderCacheMgr.h"
#include "pdf/TPdfRenderEngine.h"
#include "pdf/engine/TPdfEngine.h"
#include "pdf/engine/TPdfEngineDocument.h"

#include <QDebug>
#include <QPainter>
#include <mutex>

namespace {

// MuPDF's messages go to the process log, from whichever thread reads the book.
void RouteEngineLog()
{
    // The sink belongs to the engine class and not to one book, so it is installed once however
    // many documents are constructed, on whichever thread.
    static std::once_flag once;
    std::call_once(once, [] {
        TPdfEngine::SetLogSink(
            [](const std::string& line) { qWarning().noquote() << "TPdfEngine" << QString::fromStdString(line); });
    });
}

} // namespace

TPdfDocument::TPdfDocument(const QString& path, TPdfRenderCacheMgr* cache, TAbstractFile* file)
    : TPdfDocument(path, cache, file, TPdfEngine::Shared())
{
}

TPdfDocument::TPdfDocument(const QString&, TPdfRenderCacheMgr* cache, TAbstractFile* file, TPdfEngine& engine)
    : mEngine(engine), mFile(file), mLayout(new TPdfPageLayout), mCache(cache)
{
    RouteEngineLog();
}

TPdfDocument::~TPdfDocument()
{
    // No block of this book may still render, nor stay cached for the next one.
    if (mCache)
        mCache->Clear(true);
    // The pages were given the layout and this document, so they go while mBook and mLayout still
    // exist.
    qDeleteAll(mPages);
    mPages.clear();
    mBook.reset();
    delete mBackBuffer;
    delete mLayout;
}

// Opens the book and records the outcome in mLoadState; mPageCount stays 0 unless that is Ready.
// The page records come later, from BuildPages.
void TPdfDocument::Load()
{
    if (!mFile) {
        mLoadState = EPdfLoadState::NoSource;
        return;
    }
    auto book = std::make_unique<TPdfEngineDocument>(mEngine);
    TPdfEngineDocument* raw = book.get();
    {
        // RequestStop sets mStop before it takes this lock. So either it finds mBook here and
        // stops it, or it came earlier and the check below sees the flag; a stop cannot slip
        // between the two.
        std::lock_guard<std::mutex> lock(mBookMutex);
        mBook = std::move(book);
        if (mStop.load())
            raw->Stop();
    }
    // Runs without the lock, since RequestStop needs the mutex to reach the book while Open is
    // still busy.
    EPdfLoadState state = raw->Open(mFile);
    // A stop outranks whatever Open returned, so a book that opened just before the stop still
    // counts as Stopped.
    if (mStop.load())
        state = EPdfLoadState::Stopped;
    mLoadState = state;
    mPageCount = state == EPdfLoadState::Ready ? raw->PageCount() : 0;
}

// Expects mPages to be empty, as it appends one record per page. A stop midway leaves fewer
// records than mPageCount, which keeps IsReady false.
void TPdfDocument::BuildPages()
{
    if (!mBook || !mBook->IsOpen() || mLoadState != EPdfLoadState::Ready)
        return;
    mDefaultWidth = mDefaultHeight = 0;
    QList<int> flags;
    for (int i = 0; i < mPageCount; ++i) {
        if (mStop.load())
            return;
        double w = 0, h = 0;
        const bool loadable = mBook->PageSize(i, w, h);
        // The first loadable page with a positive width sets the default size. If page 0 cannot be
        // loaded and page 1 is 595 by 842, the default is 595 by 842, and LayoutPages gives it to
        // pages of unknown size.
        if (loadable && w > 0 && mDefaultWidth <= 0) {
            mDefaultWidth = w;
            mDefaultHeight = h;
        }
        mPages.append(new TPdfPage(mLayout, i, i, this, 0, w, h,
                                   loadable ? EPdfBlockState::Rendered : EPdfBlockState::NotLoadable));
        flags.append(0);
    }
    mLayout->SetPageFlags(flags);
    LayoutPages(mDefaultWidth, mDefaultHeight);
}

// Stacks the pages from y = 0 without gaps, all at x = 0. A stop returns before SetPageRects, so
// the layout keeps its former rectangles and never gets a partial list.
void TPdfDocument::LayoutPages(double defaultWidth, double defaultHeight)
{
    QList<QRectF> rects;
    double y = 0;
    for (int i = 0; i < mPages.size(); ++i) {
        if (mStop.load())
            return;
        const TPdfPage* page = mPages[i];
        const bool known = page->SizeKnown();
        double w = known ? page->Width() : defaultWidth;
        double h = known ? page->Height() : defaultHeight;
        // An odd number of quarter turns swaps the sides: two 600 by 800 pages at rotation 1
        // become 800 by 600, with tops at 0 and 600.
        if (mLayout->Rotation() % 2 == 1)
            std::swap(w, h);
        rects.append(QRectF(0, y, w, h));
        y += h;
    }
    mLayout->SetPageRects(rects);
}

// Unlike LayoutPages, takes each page's own size without a default and does not heed a stop.
void TPdfDocument::LayoutFromPageSizes()
{
    QList<QRectF> rects;
    double y = 0;
    for (const TPdfPage* page : qAsConst(mPages)) {
        // A collapsed page keeps a sliver of 0.1, so rectangles and page indexes still match one
        // to one. With heights 800, collapsed, 800 the tops are 0, 800 and 800.1.
        double w = page->Collapsed() ? 0.1 : page->Width();
        double h = page->Collapsed() ? 0.1 : page->Height();
        if (mLayout->Rotation() % 2 == 1)
            std::swap(w, h);
        rects.append(QRectF(0, y, w, h));
        y += h;
    }
    mLayout->SetPageRects(rects);
}

void TPdfDocument::RequestStop()
{
    // Must precede the lock: Load tests the flag under the same mutex right after publishing the
    // book.
    mStop.store(true);
    {
        std::lock_guard<std::mutex> lock(mBookMutex);
        if (mBook)
            mBook->Stop();
    }
    if (mFile)
        mFile->Abort();
}

// The count comparison holds only once BuildPages has made every record; after a stop the answer
// stays false.
bool TPdfDocument::IsReady() const
{
    return mFile && mBook && mBook->IsOpen() && !mStop.load() && mPageCount > 0 && mPages.size() == mPageCount;
}

void TPdfDocument::Resize(QSize viewport)
{
    if (mBackBuffer && mBackBuffer->size() == viewport)
        return;
    delete mBackBuffer;
    // The pixels of the new image are undefined until PaintPages fills them. Pointers returned for
    // the former buffer are dead from here on.
    mBackBuffer = new QImage(viewport, QImage::Format_ARGB32);
    mLayout->SetViewportSize(viewport.width(), viewport.height());
}

// Describes the whole page at its current size and rotation. The index is not checked, so callers
// test it first. Sizes are cut to int here alone, which lets later comparisons with a queued item
// be exact.
TPageRenderItem TPdfDocument::PageItem(int index) const
{
    TPageRenderItem item;
    item.page = mPages[index]->PdfIndex();
    item.width = int(mLayout->PageWidth(index));
    item.height = int(mLayout->PageHeight(index));
    item.rotation = mLayout->Rotation();
    item.record = mPages[index];
    return item;
}

TPageRenderItem TPdfDocument::ViewItem(int index) const
{
    const QSize size = mBackBuffer ? mBackBuffer->size() : QSize();
    // The block starts where the viewport begins inside the page, hence the negated position: a
    // page top at -150 gives a block y of 150.
    return PageItem(index).WithBlock(-int(mLayout->PageLeft(index)), -int(mLayout->PageTop(index)), size.width(),
                                     size.height());
}

bool TPdfDocument::IsViewComplete() const
{
    if (!mCache || !mBackBuffer)
        return false;
    int first = 0, end = 0;
    mLayout->VisibleRange(first, end);
    for (int i = first; i < end && i < mPages.size(); ++i) {
        if (!mCache->IsViewCached(ViewItem(i)))
            return false;
    }
    return true;
}

void TPdfDocument::DropStaleTasks(int first, int end)
{
    mCache->Engine()->DropStale([this, first, end](const TPageRenderItem& task) {
        // Keeps one page on either side of the visible range, because PrefetchNeighbour may have
        // queued it. With pages 4 and 5 visible, first is 4 and end is 6, so tasks for pages 3 to
        // 6 survive if their size and rotation still match.
        if (task.page < first - 1 || task.page > end || task.page < 0 || task.page >= mPages.size())
            return true;
        const TPageRenderItem now = PageItem(task.page);
        return task.width != now.width || task.height != now.height || task.rotation != now.rotation;
    });
}

QImage* TPdfDocument::PaintPages(const QBrush& background)
{
    if (!mBackBuffer || !mCache || !mLayout)
        return mBackBuffer;
    if (!mLayout->NeedsRepaint())
        return mBackBuffer;
    {
        // The painter is confined to this block so that it has ended before DrawPage receives the
        // same image; a paint device takes one active painter at a time.
        QPainter painter(mBackBuffer);
        painter.fillRect(mBackBuffer->rect(), background);
    }
    int first = 0, end = 0;
    mLayout->VisibleRange(first, end);
    DropStaleTasks(first, end);
    for (int i = first; i < end && i < mPages.size(); ++i) {
        const TPageRenderItem page = PageItem(i);
        const TPageRenderItem view = page.WithBlock(-int(mLayout->PageLeft(i)), -int(mLayout->PageTop(i)),
                                                    mBackBuffer->width(), mBackBuffer->height());
        mCache->DrawPage(view, mBackBuffer, true);
    }
    // Until the flag is set again, further calls return this image without drawing.
    mLayout->ClearRepaint();
    PrefetchNeighbour(first, end);
    return mBackBuffer;
}

// Queues the page next to the visible range in the direction of scrolling, forward winning when
// both ends grew. The end is exclusive: moving from 3..5 to 4..6 shows pages 4 and 5 and
// prefetches 6; going back to 3..5 prefetches 2.
void TPdfDocument::PrefetchNeighbour(int first, int end)
{
    int candidate = -1;
    if (end > mPrefetchEnd && end >= 0 && end < mPages.size())
        candidate = end;
    else if (first < mPrefetchFirst && first > 0)
        candidate = first - 1;
    mPrefetchFirst = first;
    mPrefetchEnd = end;
    if (candidate >= 0 && candidate < mPages.size() && mPages[candidate])
        mCache->Prefetch(PageItem(candidate));
}

bool TPdfDocument::IsRenderItemWanted(const TPageRenderItem& item) const
{
    // The bounds come first, as PageItem indexes mPages unchecked.
    if (item.page < 0 || item.page >= mPageCount || item.page >= mPages.size() || !mLayout->IsPageVisible(item.page))
        return false;
    const TPageRenderItem now = PageItem(item.page);
    if (item.width != now.width || item.height != now.height || item.rotation != now.rotation)
        return false;
    // The viewport in the page's own coordinates, the same system as the item's block.
    const QRect view(-int(mLayout->PageLeft(item.page)), -int(mLayout->PageTop(item.page)),
                     int(mLayout->ViewportWidth()), int(mLayout->ViewportHeight()));
    return item.BlockRect().intersects(view);
}

void TPdfDocument::SetNeedsRepaint(bool repaint)
{
    mLayout->SetNeedsRepaint(repaint);
}

void TPdfDocument::SetRotation(int quarterTurns)
{
    // The turn must be set before LayoutPages, which reads it to decide whether to swap sides.
    mLayout->SetRotation(quarterTurns);
    LayoutPages(mDefaultWidth, mDefaultHeight);
}

void TPdfDocument::DragTo(QPointF point)
{
    // Moves by the step since the last point: from (100, 100) to (110, 95) drags by 10 and -5.
    // SetDragPoint has to give the starting point.
    mLayout->DragBy(point.x() - mDragPoint.x(), point.y() - mDragPoint.y());
    mDragPoint = point;
}

// Steps through the hits of one text, wrapping at the end. The hits are collected when the text
// changes and reused while it stays the same, even if the reader moves to another page.
bool TPdfDocument::FindNext(const QString& text, TPdfSearchHit& out)
{
    if (text.isEmpty())
        return false;
    if (text != mSearchText) {
        mSearchIndex = -1;
        mSearchText = text;
        mSearchHits.clear();
        const int current = mLayout->CurrentPage();
        if (current >= 0 && current < mPages.size()) {
            // Starts at the current page and wraps: with 10 pages and page 7 current the order is
            // 7, 8, 9, 0 and on to 6.
            for (int n = 0; n < mPages.size(); ++n)
                mSearchHits += mPages[(current + n) % mPages.size()]->Find(text);
        }
    }
    if (mSearchHits.isEmpty())
        return false;
    // From -1 the first call lands on hit 0; with three hits, index 2 goes back to 0.
    mSearchIndex = (mSearchIndex + 1) % mSearchHits.size();
    out = mSearchHits[mSearchIndex];
    return true;
}

TPdfSourceData TPdfDocument::HitRecord(const TPdfSearchHit& hit) const
{
    TPdfSourceData record;
    // The end of the range is inclusive: a hit at 10 with 3 characters covers 10 to 12.
    if (!mPages.isEmpty() && hit.page >= 0 && hit.page < mPages.size())
        record = mPages[hit.page]->RangeRecord(hit.charIndex, hit.charIndex + hit.charCount - 1);
    // Set last, as the assignment above replaces the whole record.
    record.SetKind(TPdfSourceData::KindSearchHit);
    return record;
}

// Anchors a selection at the character under the point. Returns -1 off the pages, leaving the
// former anchor alone.
int TPdfDocument::BeginSelection(QPointF viewPoint)
{
    double x = 0, y = 0;
    const int page = mLayout->PageAt(viewPoint, x, y);
    if (page < 0 || page >= mPages.size())
        return -1;
    mSelStartPage = mSelEndPage = page;
    mSelStartChar = mSelEndChar = mPages[page]->CharIndexAt(x, y);
    mSelBackward = false;
    return mSelStartChar;
}

TPdfSourceData& TPdfDocument::ExtendSelection(QPointF viewPoint)
{
    double x = 0, y = 0;
    const int page = mLayout->PageAt(viewPoint, x, y);
    if (page < 0 || page >= mPages.size())
        return mSelection;
    const int ch = mPages[page]->CharIndexAt(x, y);
    if (ch < 0)
        return mSelection;
    mSelEndPage = page;
    mSelEndChar = ch;
    // Only a range within the anchor's page is rebuilt; on another page the last selection is
    // returned as it was.
    if (mSelStartPage == mSelEndPage && mSelStartChar >= 0) {
        if (mSelEndChar < mSelStartChar)
            mSelBackward = true;
        // Dragging backward puts the end before the start, so the two are ordered: 12 to 5 becomes
        // 5 to 12.
        mSelection = mPages[page]->RangeRecord(qMin(mSelStartChar, mSelEndChar), qMax(mSelStartChar, mSelEndChar));
    }
    return mSelection;
}

bool TPdfDocument::HasCharAt(QPointF viewPoint) const
{
    double x = 0, y = 0;
    const int page = mLayout->PageAt(viewPoint, x, y);
    return page >= 0 && page < mPages.size() && mPages[page]->CharIndexAt(x, y) >= 0;
}

QString TPdfDocument::PageText(int page) const
{
    return page >= 0 && page < mPages.size() ? mPages[page]->Text() : QString();
}
