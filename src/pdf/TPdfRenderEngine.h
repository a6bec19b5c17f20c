#pragma once

#include "pdf/TPageRenderItem.h"
#include "pdf/TPdfBlockBuffers.h"

#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>

class IPdfBlockRenderer;

// The one render worker: a short priority queue of blocks, the newest urgent one first.
class TPdfRenderEngine : public QThread
{
    Q_OBJECT
public:
    static constexpr int kQueueLimit = 8;
    // Stop logs when the worker takes longer than this to end.
    static constexpr int kSlowStopMs = 2000;
    // Block buffers kept for reuse once the cache lets go of them: a full cache's worth and a
    // full queue's.
    static constexpr int kKeptBuffers = 32 + kQueueLimit;

    explicit TPdfRenderEngine(QObject* parent = nullptr);
    ~TPdfRenderEngine() override;

    // Replaces the renderer (MuPDF by default); stops the worker first.
    void SetRenderer(std::unique_ptr<IPdfBlockRenderer> renderer);
    void AddTask(const TPageRenderItem& item, bool urgent);
    // Cancels the running render, drops the queue and waits for the worker to end.
    void Stop();
    // Drops the queued tasks stale() holds for and cancels the running one if it is stale.
    void DropStale(const std::function<bool(const TPageRenderItem&)>& stale);
    QList<TPageRenderItem> QueuedTasks() const;
    TPageRenderItem CurrentTask() const;
    const TPdfBlockBuffers& Buffers() const { return mBuffers; }
    void ReleaseBuffers() { mBuffers.Release(); }

signals:
    void sigBlockRenderFinished(TPageRenderItem item);

protected:
    void run() override;

private:
    void runRenderTask();

    mutable QMutex mLock;
    QWaitCondition mWake;
    std::atomic<bool> mStop{false};
    TPageRenderItem mCurrent;
    QList<TPageRenderItem> mQueue;
    std::unique_ptr<IPdfBlockRenderer> mRenderer;
    TPdfBlockBuffers mBuffers{kKeptBuffers};
};
