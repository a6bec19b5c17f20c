#pragma once

#include "pdf/engine/TPdfEngineLimits.h"
#include "pdf/engine/TPdfWatchdog.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct fz_context;

// The process's MuPDF root: one context with locks, a counting allocator and the log, from
// which every thread that reads a book takes its own clone. Shared by reference.
class TPdfEngine
{
public:
    using TLogSink = std::function<void(const std::string&)>;

    explicit TPdfEngine(const TPdfEngineLimits& limits = TPdfEngineLimits());
    ~TPdfEngine();
    TPdfEngine(const TPdfEngine&) = delete;
    TPdfEngine& operator=(const TPdfEngine&) = delete;

    // The root the reader uses; created on first use.
    static TPdfEngine& Shared();
    // Where MuPDF's warnings and errors go (standard error until set).
    static void SetLogSink(TLogSink sink);
    static void Log(const std::string& line);

    bool IsValid() const { return mContext != nullptr; }
    const TPdfEngineLimits& Limits() const { return mLimits; }
    TPdfWatchdog& Watchdog() { return mWatchdog; }
    // A context for the calling thread, or null; the caller drops it with fz_drop_context.
    fz_context* CloneContext();

    // Counts what MuPDF allocates on this thread while it lives, and refuses past the limit.
    class TBudgetScope
    {
    public:
        explicit TBudgetScope(size_t limit);
        ~TBudgetScope();
        TBudgetScope(const TBudgetScope&) = delete;
        TBudgetScope& operator=(const TBudgetScope&) = delete;
        bool Refused() const { return mRefused; }

    private:
        friend class TPdfEngineAlloc;
        size_t mLimit;
        size_t mUsed = 0;
        bool mRefused = false;
        TBudgetScope* mOuter;
    };

private:
    TPdfEngineLimits mLimits;
    std::unique_ptr<std::mutex[]> mLocks;
    TPdfWatchdog mWatchdog;
    void* mLocksContext = nullptr;
    fz_context* mContext = nullptr;
    std::mutex mCloneMutex;
};
