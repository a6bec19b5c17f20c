#pragma once

#include "pdf/IPdfBlockRenderer.h"

#include <memory>
#include <mutex>

class TPdfDocument;
class TPdfEngineDocument;

// Renders with MuPDF through the worker's own instance of the book, opened at its first task.
class TMuPdfBlockRenderer : public IPdfBlockRenderer
{
public:
    TMuPdfBlockRenderer();
    ~TMuPdfBlockRenderer() override;

    EPdfBlockState Render(const TPageRenderItem& item, QImage& image) override;
    void Cancel() override;
    void Stop() override;
    void Release() override;

private:
    bool OpenFor(TPdfDocument* document, EPdfBlockState& failure);

    std::mutex mMutex;
    std::unique_ptr<TPdfEngineDocument> mBook;
    TPdfDocument* mFor = nullptr;
    bool mStopping = false;
};
