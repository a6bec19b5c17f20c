/*
 * Declares the document that ties the engine's book, the page layout and the render cache together
 * for one open PDF. Load and BuildPages fill it in that order, and IsReady tells when both have
 * succeeded. The document owns its pages, layout, back buffer and engine book, but only borrows
 * the file, the cache and the engine, which must outlive it.
 */
#pragma once

#include "pdf/TPageRenderItem.h"
#include "pdf/TPdfSearchHit.h"
#include "pdf/TPdfSourceData.h"
#include "pdf/engine/EPdfEngineState.h"

#include <QBrush>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

class TAbstractFile;
class TPdfEngine;
class TPdfEngineDocument;
class TPdfPage;
class TPdfPageLayout;
class TPdfRenderCacheMgr;

// An open PDF book: loaded on the loader thread, then driven from the GUI thread, where it
// lays out its pages, composes the visible ones from the block cache and searches its text.
class TPdfDocument
{
public:
    TPdfDocument(const QString& path, TPdfRenderCacheMgr* cache, TAbstractFile* file);
    TPdfDocument(const QString& path, TPdfRenderCacheMgr* cache, TAbstractFile* file, TPdfEngine& engine);
    ~TPdfDocument();
    TPdfDocument(const TPdfDocument&) = delete;
    TPdfDocument& operator=(const TPdfDocument&) = delete;

    void Load();
    void BuildPages();
    void RequestStop();
    bool IsReady() const;
    EPdfLoadState LoadState() const { return mLoadState; }
    TPdfPageLayout* Layout() const { return mLayout; }
    int PageCount() const { return mPageCount; }
    // Null for an index out of range, so this is the lookup for unchecked indexes.
    TPdfPage* Page(int index) const { return mPages.value(index); }
    QSizeF DefaultSize() const { return QSizeF(mDefaultWidth, mDefaultHeight); }
    TAbstractFile* File() const { return mFile; }
    TPdfEngine& Engine() const { return mEngine; }
    // The GUI thread's instance of the book, for sizes and text; null until loaded.
    TPdfEngineDocument* EngineDocument() const { return mBook.get(); }

    void Resize(QSize viewport);
    // The image stays owned by the document; it is null before the first Resize.
    QImage* PaintPages(const QBrush& background);
    bool IsRenderItemWanted(const TPageRenderItem& item) const;
    // Every block the viewport shows is in the cache.
    bool IsViewComplete() const;
    void SetNeedsRepaint(bool repaint);
    void SetRotation(int quarterTurns);
    void SetDragPoint(QPointF point) { mDragPoint = point; }
    void DragTo(QPointF point);
    void LayoutPages(double defaultWidth, double defaultHeight);
    void LayoutFromPageSizes();

    bool FindNext(const QString& text, TPdfSearchHit& out);
    TPdfSourceData HitRecord(const TPdfSearchHit& hit) const;
    int BeginSelection(QPointF viewPoint);
    // Returns the stored selection itself, so the next call that extends it changes what the
    // caller holds.
    TPdfSourceData& ExtendSelection(QPointF viewPoint);
    bool HasCharAt(QPointF viewPoint) const;
    QString PageText(int page) const;

private:
    void PrefetchNeighbour(int first, int end);
    TPageRenderItem PageItem(int index) const;
    TPageRenderItem ViewItem(int index) const;
    void DropStaleTasks(int first, int end);

    TPdfEngine& mEngine;
    // The type is incomplete here, so the destructor has to stay in the source file where it is
    // defined.
    std::unique_ptr<TPdfEngineDocument> mBook;
    // Guards the moment Load publishes mBook against RequestStop on another thread. Other members
    // read mBook without it and so belong after the load.
    std::mutex mBookMutex;
    QImage* mBackBuffer = nullptr;
    TAbstractFile* mFile;
    TPdfPageLayout* mLayout;
    // May be null: painting then leaves the buffer alone.
    TPdfRenderCacheMgr* mCache;
    QList<TPdfPage*> mPages;
    double mDefaultWidth = 0;
    double mDefaultHeight = 0;
    // The visible range of the last paint, end exclusive; comparing it with the new one gives the
    // scroll direction.
    int mPrefetchFirst = 0;
    int mPrefetchEnd = 0;
    int mSearchIndex = -1;
    QString mSearchText;
    // In page order starting from the page that was current when mSearchText was first searched.
    QList<TPdfSearchHit> mSearchHits;
    TPdfSourceData mSelection;
    QPointF mDragPoint;
    int mPageCount = 0;
    int mSelStartPage = 0;
    int mSelStartChar = 0;
    int mSelEndPage = 0;
    int mSelEndChar = 0;
    bool mSelBackward = false;
    // Only ever goes from false to true, so a stopped document cannot be loaded again.
    std::atomic<bool> mStop{false};
    EPdfLoadState mLoadState = EPdfLoadState::NoSource;
};
