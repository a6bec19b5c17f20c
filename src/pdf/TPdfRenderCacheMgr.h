#pragma once

#include "pdf/TPageRenderItem.h"

#include <QList>
#include <QObject>
#include <functional>

class TPdfRenderEngine;

// The rendered blocks of the open book, at most 32 of at most 16 MiB each, oldest evicted
// first. Composes the visible parts into the view and asks the engine for what is missing.
class TPdfRenderCacheMgr : public QObject
{
    Q_OBJECT
public:
    static constexpr quint64 kBlockLimit = 0x1000000;
    static constexpr int kBlockCountLimit = 32;

    explicit TPdfRenderCacheMgr(QObject* parent = nullptr);
    ~TPdfRenderCacheMgr() override;

    TPdfRenderEngine* Engine() const { return mEngine; }
    int DrawPage(const TPageRenderItem& view, QImage* image, bool loadingText);
    void Prefetch(const TPageRenderItem& page);
    // The newest cached block equal to block, or null.
    const TPageRenderItem* FindBlock(const TPageRenderItem& block) const;
    QImage FindBitmap(const TPageRenderItem& block) const;
    // Every block of the page, halving the longer side until each fits the block limit.
    void SplitBlocks(const TPageRenderItem& page, QList<TPageRenderItem>& out) const;
    // The same blocks, in the same order, of those that meet view.
    void SplitVisibleBlocks(const TPageRenderItem& page, const QRect& view, QList<TPageRenderItem>& out) const;
    // Every block of the view item's page that meets its block rectangle is cached.
    bool IsViewCached(const TPageRenderItem& view) const;
    void Clear(bool stopEngine);
    bool FindScaled(const TPageRenderItem& block, TPageRenderItem& out) const;
    const QList<TPageRenderItem>& Blocks() const { return mBlocks; }
    quint64 BlockLimit() const { return mBlockLimit; }

signals:
    void sigBlockRenderFinished(TPageRenderItem item);

public slots:
    void onBlockRenderFinished(TPageRenderItem item);

private:
    // Visits the blocks that meet filter depth-first; the visitor returns false to stop.
    bool VisitBlocks(const TPageRenderItem& block, const QRect& filter,
                     const std::function<bool(const TPageRenderItem&)>& visit) const;
    static void CopyBlock(const TPageRenderItem& block, const QRect& view, QImage* image);
    static void DrawLoadingText(const TPageRenderItem& view, QImage* image);

    quint64 mBlockLimit = kBlockLimit;
    int mBlockCountLimit = kBlockCountLimit;
    TPdfRenderEngine* mEngine = nullptr;
    QList<TPageRenderItem> mBlocks;
};
