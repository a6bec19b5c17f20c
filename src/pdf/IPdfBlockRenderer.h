#pragma once

#include "pdf/engine/EPdfEngineState.h"

class QImage;
struct TPageRenderItem;

// What the render worker draws with: MuPDF, or a stand-in in tests. Render runs on the worker;
// Cancel and Stop come from any thread.
class IPdfBlockRenderer
{
public:
    virtual ~IPdfBlockRenderer() = default;
    // Draws the item's block into image (its size, cleared white).
    virtual EPdfBlockState Render(const TPageRenderItem& item, QImage& image) = 0;
    // Ends the render that runs now.
    virtual void Cancel() = 0;
    // Ends the render that runs now and fails its book's reads.
    virtual void Stop() = 0;
    // On the worker, when it ends: lets go of the book.
    virtual void Release() = 0;
};
