/*
 * Sets up the root MuPDF context and hands out clones of it that share its locks, allocator and
 * store. Allocations pass through TPdfEngineAlloc, which charges them to the budget scope active
 * on the calling thread, if there is one. MuPDF's messages go through Log to the sink or to
 * standard error. If the context or its document handlers cannot be set up, the engine stays
 * without a context and CloneContext returns null.
 */
#include "pdf/engine/TPdfEngine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mupdf/fitz.h>

namespace {

std::mutex gSinkMutex;
TPdfEngine::TLogSink gSink;
thread_local TPdfEngine::TBudgetScope* tBudget = nullptr;

// Each block carries its size in front, so frees and reallocs keep the count true.
constexpr size_t kHeader = 16;

void LockMutex(void* user, int lock)
{
    // user is the start of the mutex array and lock an index into it, below FZ_LOCK_MAX.
    static_cast<std::mutex*>(user)[lock].lock();
}

void UnlockMutex(void* user, int lock)
{
    static_cast<std::mutex*>(user)[lock].unlock();
}

void LogMessage(void*, const char* message)
{
    TPdfEngine::Log(std::string("MuPDF: ") + message);
}

bool RegisterHandlers(fz_context* ctx)
{
    bool ok = true;
    fz_try(ctx)
    {
        fz_register_document_handlers(ctx);
    }
    fz_catch(ctx)
    {
        ok = false;
    }
    // MuPDF's errors jump out of the try block, and a return inside it would skip the cleanup of
    // its exception stack, so the result is returned only here.
    return ok;
}

} // namespace

class TPdfEngineAlloc
{
public:
    static bool Take(size_t size)
    {
        TPdfEngine::TBudgetScope* b = tBudget;
        if (!b)
            return true;
        // Compares by subtraction so that the sum cannot overflow. With a limit of 100 and 80
        // used, 20 more fits, but 30 is refused because 80 is over 70.
        if (size > b->mLimit || b->mUsed > b->mLimit - size) {
            b->mRefused = true;
            return false;
        }
        b->mUsed += size;
        return true;
    }
    static void Give(size_t size)
    {
        // Stops at zero, because a block allocated before the scope began may be freed inside it.
        if (TPdfEngine::TBudgetScope* b = tBudget)
            b->mUsed -= size < b->mUsed ? size : b->mUsed;
    }
    static void* Malloc(void*, size_t size)
    {
        if (size > SIZE_MAX - kHeader || !Take(size))
            return nullptr;
        auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
        if (!block) {
            Give(size);
            return nullptr;
        }
        std::memcpy(block, &size, sizeof size);
        // MuPDF sees only the address behind the header; Free and Realloc step back by kHeader to
        // find the size and the real block.
        return block + kHeader;
    }
    static void Free(void*, void* ptr)
    {
        if (!ptr)
            return;
        auto* block = static_cast<unsigned char*>(ptr) - kHeader;
        size_t size;
        std::memcpy(&size, block, sizeof size);
        Give(size);
        std::free(block);
    }
    static void* Realloc(void* user, void* ptr, size_t size)
    {
        if (!ptr)
            return Malloc(user, size);
        if (size == 0) {
            Free(user, ptr);
            return nullptr;
        }
        auto* block = static_cast<unsigned char*>(ptr) - kHeader;
        size_t old;
        std::memcpy(&old, block, sizeof old);
        // Only the growth is charged: from 100 to 150 bytes takes 50. On refusal the old block and
        // its recorded size stay valid, as realloc's contract demands.
        if (size > SIZE_MAX - kHeader || (size > old && !Take(size - old)))
            return nullptr;
        auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
        if (!grown) {
            if (size > old)
                Give(size - old);
            return nullptr;
        }
        // A shrink is credited only once realloc has succeeded, since after a failure the old size
        // still counts.
        if (size < old)
            Give(old - size);
        std::memcpy(grown, &size, sizeof size);
        return grown + kHeader;
    }
};

namespace {
fz_alloc_context gAlloc = {nullptr, &TPdfEngineAlloc::Malloc, &TPdfEngineAlloc::Realloc, &TPdfEngineAlloc::Free};
} // namespace

TPdfEngine::TBudgetScope::TBudgetScope(size_t limit) : mLimit(limit), mOuter(tBudget)
{
    // Scopes nest per thread and only the innermost one counts. They must end in reverse order on
    // the thread that made them, as the destructor puts the outer one back.
    tBudget = this;
}

TPdfEngine::TBudgetScope::~TBudgetScope()
{
    tBudget = mOuter;
}

TPdfEngine::TPdfEngine(const TPdfEngineLimits& limits) : mLimits(limits), mLocks(new std::mutex[FZ_LOCK_MAX])
{
    // MuPDF keeps the pointer for the context's life; it goes with the engine.
    auto* locks = new fz_locks_context{mLocks.get(), &LockMutex, &UnlockMutex};
    mLocksContext = locks;
    mContext = fz_new_context(&gAlloc, locks, mLimits.storeBytes);
    if (!mContext) {
        Log("MuPDF: cannot create a context");
        return;
    }
    // Set before the handlers are registered, so that messages from the registration reach the log
    // as well.
    fz_set_warning_callback(mContext, &LogMessage, nullptr);
    fz_set_error_callback(mContext, &LogMessage, nullptr);
    if (!RegisterHandlers(mContext)) {
        fz_drop_context(mContext);
        mContext = nullptr;
    }
}

TPdfEngine::~TPdfEngine()
{
    // The context goes first because dropping it still takes the locks; the mutex array is a
    // member and outlives this body.
    if (mContext)
        fz_drop_context(mContext);
    delete static_cast<fz_locks_context*>(mLocksContext);
}

TPdfEngine& TPdfEngine::Shared()
{
    static TPdfEngine engine;
    return engine;
}

void TPdfEngine::SetLogSink(TLogSink sink)
{
    std::lock_guard<std::mutex> lock(gSinkMutex);
    gSink = std::move(sink);
}

void TPdfEngine::Log(const std::string& line)
{
    // The sink runs with the mutex held, so it must not call Log or SetLogSink itself, or it would
    // deadlock.
    std::lock_guard<std::mutex> lock(gSinkMutex);
    if (gSink)
        gSink(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

fz_context* TPdfEngine::CloneContext()
{
    if (!mContext)
        return nullptr;
    // Cloning reads the root's state; one clone at a time keeps that read whole.
    std::lock_guard<std::mutex> lock(mCloneMutex);
    return fz_clone_context(mContext);
}
