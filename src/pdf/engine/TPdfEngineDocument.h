#pragma once

#include "pdf/engine/EPdfEngineState.h"

#include <atomic>
#include <memory>
#include <mutex>

class IPdfByteSource;
class TPdfEngine;
class TPdfTextModel;
struct TPdfEngineStream;
struct fz_context;
struct fz_document;
struct fz_display_list;

// One block of a page: the whole page at width x height pixels, turned by rotation quarter
// turns, of which the block at (x, y) of blockWidth x blockHeight is drawn.
struct TPdfBlockRequest {
    int page = -1;
    int width = 0;
    int height = 0;
    int rotation = 0;
    int x = 0;
    int y = 0;
    int blockWidth = 0;
    int blockHeight = 0;
};

// A book opened by one thread through its own context. Every call but Cancel and Stop comes
// from that thread; no MuPDF object of it is handed to another instance.
class TPdfEngineDocument
{
public:
    explicit TPdfEngineDocument(TPdfEngine& engine);
    ~TPdfEngineDocument();
    TPdfEngineDocument(const TPdfEngineDocument&) = delete;
    TPdfEngineDocument& operator=(const TPdfEngineDocument&) = delete;

    // The source must outlive the instance.
    EPdfLoadState Open(IPdfByteSource* source);
    bool IsOpen() const { return mDocument != nullptr; }
    bool WasRepaired() const { return mRepaired; }
    int PageCount() const { return mPageCount; }
    // The page's size in the shown frame, clamped; 0 x 0 when the book gives no usable size.
    // False when the page cannot be loaded.
    bool PageSize(int index, double& width, double& height);
    // Draws into bgrx (blockHeight rows of stride bytes, blue, green, red, filler), cleared white
    // first unless the caller says it already is (every byte 255).
    EPdfBlockState RenderBlock(const TPdfBlockRequest& block, unsigned char* bgrx, int stride, bool white = false);
    EPdfBlockState ExtractText(int index, TPdfTextModel& out);

    // Ends the running operation; callable from any thread.
    void Cancel();
    // Ends the running operation and fails every later one; callable from any thread.
    void Stop();

    static constexpr double kMinSize = 1.0;
    static constexpr double kMaxSize = 14400.0;

private:
    class TOperation;
    void Warn(const char* message);
    static void OnWarning(void* user, const char* message);
    void DropList();

    TPdfEngine& mEngine;
    fz_context* mContext = nullptr;
    std::unique_ptr<TPdfEngineStream> mStream;
    fz_document* mDocument = nullptr;
    int mPageCount = 0;
    bool mRepaired = false;
    fz_display_list* mList = nullptr;
    int mListPage = -1;
    std::mutex mCookieMutex;
    int* mAbortFlag = nullptr; // the running operation's cookie flag
    std::atomic<bool> mStopped{false};
    std::atomic<int> mWarnings{0};
};
