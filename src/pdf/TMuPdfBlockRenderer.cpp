/*
 * Draws page blocks from one engine document that stays open between calls, and opens another when
 * an item belongs to a different document. Render and Release change mBook on the worker while
 * Cancel and Stop reach it from other threads, so each change of the pointer is made under mMutex.
 * A Stop stays in force for later opens until Release.
 */
#include "pdf/TMuPdfBlockRenderer.h"

#include "pdf/TAbstractFile.h"
#include "pdf/TPageRenderItem.h"
#include "pdf/TPdfDocument.h"
#include "pdf/TPdfPage.h"
#include "pdf/engine/TPdfEngineDocument.h"

#include <QImage>

TMuPdfBlockRenderer::TMuPdfBlockRenderer() = default;

TMuPdfBlockRenderer::~TMuPdfBlockRenderer() = default;

bool TMuPdfBlockRenderer::OpenFor(TPdfDocument* document, EPdfBlockState& failure)
{
    if (mBook && mFor == document)
        return true;
    auto book = std::make_unique<TPdfEngineDocument>(document->Engine());
    TPdfEngineDocument* raw = book.get();
    {
        // Published before Open runs, so that Cancel and Stop can reach a document that is still
        // opening.
        std::lock_guard<std::mutex> lock(mMutex);
        mBook = std::move(book);
        mFor = document;
        // A Stop that came before this book existed is passed on to it before it opens.
        if (mStopping)
            raw->Stop();
    }
    const EPdfLoadState state = raw->Open(document->File());
    if (state == EPdfLoadState::Ready)
        return true;
    failure = state == EPdfLoadState::Stopped       ? EPdfBlockState::Cancelled
              : state == EPdfLoadState::OutOfMemory ? EPdfBlockState::OutOfMemory
                                                    : EPdfBlockState::Damaged;
    // A book that failed to open is dropped, so the next item for it tries afresh.
    std::lock_guard<std::mutex> lock(mMutex);
    mBook.reset();
    mFor = nullptr;
    return false;
}

EPdfBlockState TMuPdfBlockRenderer::Render(const TPageRenderItem& item, QImage& image)
{
    TPdfDocument* document = item.record ? item.record->Document() : nullptr;
    if (!document || !document->File())
        return EPdfBlockState::NotLoadable;
    EPdfBlockState failure = EPdfBlockState::Damaged;
    if (!OpenFor(document, failure))
        return failure;
    TPdfBlockRequest block;
    block.page = item.page;
    block.width = item.width;
    block.height = item.height;
    block.rotation = item.rotation;
    block.x = item.x;
    block.y = item.y;
    block.blockWidth = item.blockWidth;
    block.blockHeight = item.blockHeight;
    // The worker hands the image over white.
    return mBook->RenderBlock(block, image.bits(), int(image.bytesPerLine()), true);
}

void TMuPdfBlockRenderer::Cancel()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mBook)
        mBook->Cancel();
}

void TMuPdfBlockRenderer::Stop()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mStopping = true;
    if (mBook)
        mBook->Stop();
}

void TMuPdfBlockRenderer::Release()
{
    // Declared outside the locked block so that the book is destroyed after the lock is released,
    // and closing it does not hold up Cancel or Stop.
    std::unique_ptr<TPdfEngineDocument> book;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        book = std::move(mBook);
        mFor = nullptr;
        mStopping = false;
    }
}
