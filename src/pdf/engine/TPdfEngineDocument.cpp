/*
 * Opens a PDF through MuPDF from a caller's byte source and serves page sizes, rendered pixel
 * blocks and page text. Bytes flow from the source through a chunked stream that the document goes
 * on reading from after opening, so the two must live equally long. MuPDF reports errors by
 * longjmp; they are caught in fz_try blocks inside free functions and reach the class as plain
 * codes, which it turns into states. Rendering and text extraction each run inside an operation
 * object that ties a cookie to Cancel, Stop and the watchdog. Open has to succeed before the page
 * calls can.
 */
#include "pdf/engine/TPdfEngineDocument.h"

#include "pdf/engine/IPdfByteSource.h"
#include "pdf/engine/TPdfEngine.h"
#include "pdf/engine/TPdfTextModel.h"

#include <cmath>
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#include <string>

// The book's bytes as MuPDF reads them: 64 KiB at a time, exact reads only.
struct TPdfEngineStream {
    static constexpr int kChunk = 64 * 1024;
    IPdfByteSource* source = nullptr;
    int64_t size = 0;
    std::atomic<bool>* stopped = nullptr;
    // Set when a read falls short or is stopped, so Open can tell a failing source from a damaged
    // book.
    bool failed = false;
    unsigned char buffer[kChunk];
};

namespace {

// MuPDF calls this when its buffer is used up; pos is the file offset of the buffer's end. A book
// of 100000 bytes gives a chunk of 65536, then one of 34464 at offset 65536, then EOF.
int NextChunk(fz_context* ctx, fz_stream* stm, size_t)
{
    auto* s = static_cast<TPdfEngineStream*>(stm->state);
    if (stm->pos >= s->size)
        return EOF;
    const int64_t want = s->size - stm->pos < TPdfEngineStream::kChunk ? s->size - stm->pos : TPdfEngineStream::kChunk;
    // A stop request counts as a failed read: -1 cannot equal want, which is above zero here, so
    // the throw below takes MuPDF out of whatever it was parsing.
    const int64_t got = s->stopped->load()
                            ? -1
                            : s->source->SourceReadAt(stm->pos, reinterpret_cast<char*>(s->buffer), want);
    if (got != want) {
        s->failed = true;
        fz_throw(ctx, FZ_ERROR_GENERIC, "read of %d bytes at %lld failed", int(want), (long long)stm->pos);
    }
    stm->rp = s->buffer;
    stm->wp = s->buffer + want;
    stm->pos += want;
    return *stm->rp++;
}

// Emptying the buffer makes the next read fetch from the new position. The target is clamped to
// the book: with size 1000, -100 from the end gives 900, and 1200 from the start gives 1000, where
// the next read is EOF.
void SeekChunk(fz_context*, fz_stream* stm, int64_t offset, int whence)
{
    auto* s = static_cast<TPdfEngineStream*>(stm->state);
    int64_t target = whence == SEEK_END ? s->size + offset : offset;
    target = target < 0 ? 0 : (target > s->size ? s->size : target);
    stm->pos = target;
    stm->rp = stm->wp = s->buffer;
}

// The stream state belongs to mStream, so MuPDF must not free it.
void DropNothing(fz_context*, void*) {}

struct TOpenResult {
    int error = 0;
    int needsPassword = 0;
    int pageCount = 0;
    int repaired = 0;
};

fz_document* OpenBook(fz_context* ctx, TPdfEngineStream* state, TOpenResult* result)
{
    fz_stream* stm = nullptr;
    fz_document* doc = nullptr;
    // fz_var keeps values assigned inside fz_try intact when an error jumps to the blocks below;
    // without it they could drop a stale pointer.
    fz_var(stm);
    fz_var(doc);
    fz_try(ctx)
    {
        stm = fz_new_stream(ctx, state, &NextChunk, &DropNothing);
        stm->seek = &SeekChunk;
        doc = fz_open_document_with_stream(ctx, "application/pdf", stm);
        result->needsPassword = fz_needs_password(ctx, doc);
        // Pages are not counted while a password is missing, so pageCount stays 0 and Open has to
        // test the password before the count.
        if (!result->needsPassword)
            result->pageCount = fz_count_pages(ctx, doc);
        pdf_document* pdf = pdf_document_from_fz_document(ctx, doc);
        result->repaired = pdf ? pdf_was_repaired(ctx, pdf) : 0;
    }
    fz_always(ctx)
    {
        // The document holds its own reference to the stream, so this one is given up on success
        // as well.
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx)
    {
        result->error = fz_caught(ctx);
        fz_drop_document(ctx, doc);
        doc = nullptr;
    }
    return doc;
}

// 1 with the shown size, 0 when the page object is not a dictionary, -error on failure.
int ReadPageSize(fz_context* ctx, fz_document* doc, int index, float* width, float* height)
{
    int result = 0;
    fz_var(result);
    fz_try(ctx)
    {
        pdf_document* pdf = pdf_document_from_fz_document(ctx, doc);
        pdf_obj* obj = pdf ? pdf_lookup_page_obj(ctx, pdf, index) : nullptr;
        if (pdf_is_dict(ctx, obj)) {
            fz_rect box;
            fz_matrix ctm;
            // The transform includes the page's own rotation: a 600 x 800 page with a quarter turn
            // measures 800 x 600.
            pdf_page_obj_transform(ctx, obj, &box, &ctm);
            const fz_rect shown = fz_transform_rect(box, ctm);
            *width = shown.x1 - shown.x0;
            *height = shown.y1 - shown.y0;
            result = 1;
        }
    }
    fz_catch(ctx)
    {
        result = -fz_caught(ctx);
    }
    return result;
}

int IsPageLoadable(fz_context* ctx, fz_document* doc, int index)
{
    float w = 0, h = 0;
    return ReadPageSize(ctx, doc, index, &w, &h) == 1;
}

// Whole page at width x height, turned, then shifted so the block's corner is the origin.
fz_matrix BlockMatrix(fz_rect bounds, const TPdfBlockRequest* b)
{
    // Only the low two bits of rotation count, so 5 turns like 1. Example: a 600 x 800 page with
    // rotation 1, shown at 1600 x 1200, lands at x -800..0 and y 0..600 after the turn; the next
    // shift brings it to 0..800, the scale is 2 on both axes, and a block at x 256 moves it left
    // by 256.
    fz_matrix m = fz_concat(fz_translate(-bounds.x0, -bounds.y0), fz_rotate(90.0f * float(b->rotation & 3)));
    const fz_rect turned = fz_transform_rect(bounds, m);
    m = fz_concat(m, fz_translate(-turned.x0, -turned.y0));
    const float tw = turned.x1 - turned.x0, th = turned.y1 - turned.y0;
    // Each axis is scaled on its own so the page fills width x height exactly; a side of zero
    // length keeps scale 1 instead of dividing by zero.
    m = fz_concat(m, fz_scale(tw > 0 ? float(b->width) / tw : 1.0f, th > 0 ? float(b->height) / th : 1.0f));
    return fz_concat(m, fz_translate(-float(b->x), -float(b->y)));
}

// Carries the cached list through the drawing functions; page is -1 unless the list holds a
// complete recording.
struct TListSlot {
    fz_display_list* list;
    int page;
};

// Records the page once for its later blocks; an aborted recording is not kept.
void RecordList(fz_context* ctx, fz_page* page, fz_rect bounds, TListSlot* slot, int number, fz_cookie* cookie)
{
    fz_device* recorder = nullptr;
    fz_var(recorder);
    // The old list goes first and page becomes -1, so an error below leaves a slot that no block
    // will replay.
    fz_drop_display_list(ctx, slot->list);
    slot->list = nullptr;
    slot->page = -1;
    fz_try(ctx)
    {
        slot->list = fz_new_display_list(ctx, bounds);
        recorder = fz_new_list_device(ctx, slot->list);
        // Recorded with the identity matrix, so one list serves blocks of any scale, rotation and
        // position.
        fz_run_page_contents(ctx, page, recorder, fz_identity, cookie);
        fz_close_device(ctx, recorder);
        // An abort ends the run early without raising an error, so only the flag tells whether the
        // list is complete.
        if (!__atomic_load_n(&cookie->abort, __ATOMIC_RELAXED))
            slot->page = number;
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, recorder);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

int DrawBlock(fz_context* ctx, fz_document* doc, TListSlot* slot, const TPdfBlockRequest* b, unsigned char* samples,
              int stride, bool white, fz_cookie* cookie)
{
    fz_page* page = nullptr;
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    int error = 0;
    fz_var(page);
    fz_var(pix);
    fz_var(dev);
    fz_try(ctx)
    {
        // The pixmap wraps the caller's buffer: drawing lands there directly, and dropping the
        // pixmap leaves the samples alone. Three colours and one alpha byte make the 4 bytes per
        // pixel that RenderBlock checks stride against.
        pix = fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), b->blockWidth, b->blockHeight, nullptr, 1, stride,
                                      samples);
        if (!white)
            fz_clear_pixmap_with_value(ctx, pix, 255);
        page = fz_load_page(ctx, doc, b->page);
        const fz_rect bounds = fz_bound_page(ctx, page);
        const fz_matrix ctm = BlockMatrix(bounds, b);
        // A block covering the whole page is drawn straight from the page and builds no list.
        // Otherwise the first block of a page records it and later ones replay the recording.
        const bool whole = b->x == 0 && b->y == 0 && b->blockWidth == b->width && b->blockHeight == b->height;
        if (!whole && slot->page != b->page)
            RecordList(ctx, page, bounds, slot, b->page, cookie);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        if (!whole && slot->page == b->page)
            fz_run_display_list(ctx, slot->list, dev, ctm,
                                fz_make_rect(0, 0, float(b->blockWidth), float(b->blockHeight)), cookie);
        else
            fz_run_page_contents(ctx, page, dev, ctm, cookie);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        error = fz_caught(ctx);
    }
    return error;
}

// Returns text the caller must drop, or null with *error set. An aborted run is no error and may
// return partial text, which ExtractText rejects by the operation's state.
fz_stext_page* ReadStext(fz_context* ctx, fz_document* doc, int index, fz_rect* bounds, fz_cookie* cookie, int* error)
{
    fz_page* page = nullptr;
    fz_stext_page* text = nullptr;
    fz_device* dev = nullptr;
    fz_var(page);
    fz_var(text);
    fz_var(dev);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, index);
        *bounds = fz_bound_page(ctx, page);
        text = fz_new_stext_page(ctx, *bounds);
        fz_stext_options options = {};
        dev = fz_new_stext_device(ctx, text, &options);
        fz_run_page_contents(ctx, page, dev, fz_identity, cookie);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        *error = fz_caught(ctx);
        fz_drop_stext_page(ctx, text);
        text = nullptr;
    }
    return text;
}

// Moves the page corner to the origin and flips MuPDF's downward y axis. On a page 800 high
// starting at 0, a glyph from y 100 to 112 becomes 688 to 700, so y0 stays the lower edge.
void CopyText(const fz_stext_page* text, fz_rect bounds, TPdfTextModel& out)
{
    const double height = double(bounds.y1 - bounds.y0);
    for (const fz_stext_block* block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (const fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
            for (const fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                const fz_rect r = fz_rect_from_quad(ch->quad);
                out.Add(char32_t(ch->c), r.x0 - bounds.x0, height - (r.y1 - bounds.y0), r.x1 - bounds.x0,
                        height - (r.y0 - bounds.y0));
            }
            out.AddLineBreak();
        }
    }
}

} // namespace

// One guarded MuPDF operation: its cookie is reachable by Cancel, a watchdog holds its
// deadline and the allocator counts what it takes.
class TPdfEngineDocument::TOperation
{
public:
    TOperation(TPdfEngineDocument& doc, int ms) : mDoc(doc), mBudget(doc.mEngine.Limits().bytesPerOperation)
    {
        std::lock_guard<std::mutex> lock(mDoc.mCookieMutex);
        // The flag is published before mStopped is tested. A Stop before the test is seen by it; a
        // later one waits for the lock in Cancel and then finds the flag.
        mDoc.mAbortFlag = &mCookie.abort;
        if (mDoc.mStopped.load())
            mCookie.abort = 1;
        mToken = mDoc.mEngine.Watchdog().Arm(&mCookie.abort, ms);
    }
    // Withdraws the cookie from the watchdog and Cancel before it is destroyed, also on an early
    // return; after an explicit Finish it changes nothing.
    ~TOperation() { Finish(0); }

    EPdfBlockState Finish(int error)
    {
        if (mDone)
            return mState;
        mDone = true;
        // Both outside writers, the watchdog and Cancel, are cut off before the flag is read, so
        // the value read is final.
        const bool timedOut = mDoc.mEngine.Watchdog().Disarm(mToken);
        {
            std::lock_guard<std::mutex> lock(mDoc.mCookieMutex);
            mDoc.mAbortFlag = nullptr;
        }
        const bool aborted = __atomic_load_n(&mCookie.abort, __ATOMIC_RELAXED) != 0;
        // A timeout sets the same flag as Cancel, so it is tested first or it would pass for a
        // cancel. A refused allocation counts even with error 0, since MuPDF can swallow one and
        // carry on with an incomplete result.
        if (timedOut)
            mState = EPdfBlockState::TimedOut;
        else if (aborted)
            mState = EPdfBlockState::Cancelled;
        else if (mBudget.Refused() || error == FZ_ERROR_MEMORY)
            mState = EPdfBlockState::OutOfMemory;
        else
            mState = error ? EPdfBlockState::Damaged : EPdfBlockState::Rendered;
        return mState;
    }
    fz_cookie* Cookie() { return &mCookie; }

private:
    TPdfEngineDocument& mDoc;
    TPdfEngine::TBudgetScope mBudget;
    fz_cookie mCookie = {};
    uint64_t mToken = 0;
    bool mDone = false;
    EPdfBlockState mState = EPdfBlockState::Rendered;
};

TPdfEngineDocument::TPdfEngineDocument(TPdfEngine& engine) : mEngine(engine), mContext(engine.CloneContext())
{
    // A null context is not fatal here; Open reports it as OutOfMemory.
    if (mContext) {
        fz_set_warning_callback(mContext, &TPdfEngineDocument::OnWarning, this);
        fz_set_error_callback(mContext, &TPdfEngineDocument::OnWarning, this);
    }
}

TPdfEngineDocument::~TPdfEngineDocument()
{
    // Dropping the list and the document needs the context, so it goes last. mStream is a member
    // and is destroyed only after this body, when no document reads from it.
    if (mContext) {
        DropList();
        fz_drop_document(mContext, mDocument);
        fz_drop_context(mContext);
    }
}

void TPdfEngineDocument::OnWarning(void* user, const char* message)
{
    static_cast<TPdfEngineDocument*>(user)->Warn(message);
}

void TPdfEngineDocument::Warn(const char* message)
{
    // Warnings and errors share the count. With a limit of 20, messages 1 to 20 are logged, the
    // 21st gives the closing notice and later ones are silent.
    const int n = ++mWarnings;
    const int limit = mEngine.Limits().warningsPerDocument;
    if (n <= limit)
        TPdfEngine::Log(std::string("MuPDF: ") + message);
    else if (n == limit + 1)
        TPdfEngine::Log("MuPDF: further warnings of this book are not logged");
}

void TPdfEngineDocument::DropList()
{
    fz_drop_display_list(mContext, mList);
    mList = nullptr;
    mListPage = -1;
}

EPdfLoadState TPdfEngineDocument::Open(IPdfByteSource* source)
{
    if (!source)
        return EPdfLoadState::NoSource;
    if (mStopped.load())
        return EPdfLoadState::Stopped;
    // A second Open keeps the first book and ignores the new source, so mStream is never replaced
    // under a live document.
    if (!mContext || mDocument)
        return mDocument ? EPdfLoadState::Ready : EPdfLoadState::OutOfMemory;
    const int64_t size = source->SourceSize();
    if (size <= 0)
        return size < 0 ? EPdfLoadState::ReadFailed : EPdfLoadState::Empty;
    mStream.reset(new TPdfEngineStream);
    mStream->source = source;
    mStream->size = size;
    mStream->stopped = &mStopped;
    TOpenResult result;
    bool refused = false;
    {
        TPdfEngine::TBudgetScope budget(mEngine.Limits().bytesPerOperation);
        mDocument = OpenBook(mContext, mStream.get(), &result);
        refused = budget.Refused();
    }
    EPdfLoadState state = EPdfLoadState::Ready;
    // Causes are tested before their effects: a stop makes reads fail, and a failed read or
    // refused allocation makes the open fail, which would otherwise look like damage.
    if (mStopped.load())
        state = EPdfLoadState::Stopped;
    else if (!mDocument)
        state = mStream->failed                                ? EPdfLoadState::ReadFailed
                : (refused || result.error == FZ_ERROR_MEMORY) ? EPdfLoadState::OutOfMemory
                                                               : EPdfLoadState::Damaged;
    else if (result.needsPassword)
        state = EPdfLoadState::PasswordRequired;
    else if (result.pageCount <= 0)
        state = EPdfLoadState::NoPages;
    else if (result.pageCount > mEngine.Limits().maxPages)
        state = EPdfLoadState::TooManyPages;
    // A book that opened but is ruled out is dropped too, so a non-null mDocument means Open
    // reached Ready.
    if (state != EPdfLoadState::Ready) {
        fz_drop_document(mContext, mDocument);
        mDocument = nullptr;
        return state;
    }
    mPageCount = result.pageCount;
    mRepaired = result.repaired != 0;
    return state;
}

bool TPdfEngineDocument::PageSize(int index, double& width, double& height)
{
    width = height = 0;
    if (!mDocument || index < 0 || index >= mPageCount)
        return false;
    float w = 0, h = 0;
    int result;
    {
        TPdfEngine::TBudgetScope budget(mEngine.Limits().bytesPerOperation);
        result = ReadPageSize(mContext, mDocument, index, &w, &h);
    }
    if (result != 1)
        return false;
    // Non-finite, zero and negative sizes become 0; others are limited, so 0.2 gives 1 and 20000
    // gives 14400.
    auto clamp = [](double v) { return std::isfinite(v) && v > 0 ? std::fmin(std::fmax(v, kMinSize), kMaxSize) : 0.0; };
    width = clamp(w);
    height = clamp(h);
    // One unusable side voids both, yet the page counts as loadable and the call returns true.
    if (width == 0 || height == 0)
        width = height = 0;
    return true;
}

EPdfBlockState TPdfEngineDocument::RenderBlock(const TPdfBlockRequest& block, unsigned char* bgrx, int stride,
                                               bool white)
{
    if (!bgrx || block.blockWidth <= 0 || block.blockHeight <= 0 || stride < block.blockWidth * 4)
        return EPdfBlockState::NoBuffer;
    if (mStopped.load())
        return EPdfBlockState::Cancelled;
    if (!mDocument || block.page < 0 || block.page >= mPageCount || block.width <= 0 || block.height <= 0)
        return EPdfBlockState::NotLoadable;
    TOperation op(*this, mEngine.Limits().blockMs);
    if (!IsPageLoadable(mContext, mDocument, block.page)) {
        op.Finish(0);
        return EPdfBlockState::NotLoadable;
    }
    TListSlot slot{mList, mListPage};
    const int error = DrawBlock(mContext, mDocument, &slot, &block, bgrx, stride, white, op.Cookie());
    // Stored back even after an error: RecordList may have freed the old list, and mList would be
    // left dangling.
    mList = slot.list;
    mListPage = slot.page;
    const EPdfBlockState state = op.Finish(error);
    // After any failure the list is given up, so a later block starts from a new recording; bgrx
    // may hold a partly drawn block.
    if (state != EPdfBlockState::Rendered)
        DropList();
    return state;
}

EPdfBlockState TPdfEngineDocument::ExtractText(int index, TPdfTextModel& out)
{
    // Cleared before the checks, so a failed call leaves no text of an earlier page.
    out.Clear();
    if (mStopped.load())
        return EPdfBlockState::Cancelled;
    if (!mDocument || index < 0 || index >= mPageCount)
        return EPdfBlockState::NotLoadable;
    TOperation op(*this, mEngine.Limits().textMs);
    if (!IsPageLoadable(mContext, mDocument, index)) {
        op.Finish(0);
        return EPdfBlockState::NotLoadable;
    }
    fz_rect bounds = fz_empty_rect;
    int error = 0;
    fz_stext_page* text = ReadStext(mContext, mDocument, index, &bounds, op.Cookie(), &error);
    const EPdfBlockState state = op.Finish(error);
    if (text && state == EPdfBlockState::Rendered)
        CopyText(text, bounds, out);
    fz_drop_stext_page(mContext, text);
    return state;
}

void TPdfEngineDocument::Cancel()
{
    // The lock keeps the running operation from finishing, and its cookie from going away, during
    // the store. With nothing running, the next operation is unaffected.
    std::lock_guard<std::mutex> lock(mCookieMutex);
    if (mAbortFlag)
        __atomic_store_n(mAbortFlag, 1, __ATOMIC_RELAXED);
}

void TPdfEngineDocument::Stop()
{
    // Set before Cancel: the other way round, an operation starting between the two steps would
    // miss both.
    mStopped.store(true);
    Cancel();
}
