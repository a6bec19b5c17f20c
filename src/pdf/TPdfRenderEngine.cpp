/*
 * Renders blocks one at a time on a worker thread. AddTask fills the queue and starts the thread
 * when needed, run takes tasks from the end of the queue, and runRenderTask draws each and emits
 * the result. mLock guards the queue and mCurrent, while mStop is atomic so that it can be read
 * without the lock. After Stop the engine can be used again: the next AddTask restarts it.
 */
#include "pdf/TPdfRenderEngine.h"

#include "pdf/IPdfBlockRenderer.h"
#include "pdf/TMuPdfBlockRenderer.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <cstring>
#include <exception>

TPdfRenderEngine::TPdfRenderEngine(QObject* parent) : QThread(parent), mRenderer(new TMuPdfBlockRenderer)
{
    qRegisterMetaType<TPageRenderItem>("TPageRenderItem");
}

TPdfRenderEngine::~TPdfRenderEngine()
{
    Stop();
}

void TPdfRenderEngine::SetRenderer(std::unique_ptr<IPdfBlockRenderer> renderer)
{
    // The worker uses mRenderer without a lock, so it must have ended before the renderer is
    // exchanged.
    Stop();
    mRenderer = std::move(renderer);
}

void TPdfRenderEngine::AddTask(const TPageRenderItem& item, bool urgent)
{
    QMutexLocker lock(&mLock);
    if (item == mCurrent)
        return;
    const int queued = mQueue.indexOf(item);
    if (queued >= 0) {
        // The end of the queue is served next. An urgent request for A in A, B, C gives C, B, A.
        if (urgent && queued != mQueue.size() - 1)
            mQueue.swapItemsAt(queued, mQueue.size() - 1);
        return;
    }
    // Makes room at the front, where the task that would be served last waits.
    while (mQueue.size() >= kQueueLimit)
        mQueue.removeFirst();
    const bool wasEmpty = mQueue.isEmpty();
    TPageRenderItem task = item;
    task.image = QImage();
    if (urgent)
        mQueue.append(task);
    else
        mQueue.prepend(task);
    if (wasEmpty)
        mWake.wakeOne();
    if (!isRunning()) {
        mStop.store(false);
        start(QThread::InheritPriority);
    }
}

void TPdfRenderEngine::Stop()
{
    // The flag is set before the lock is taken, so the worker either sees it before it waits or is
    // already waiting when the wake-up comes.
    mStop.store(true);
    {
        QMutexLocker lock(&mLock);
        mQueue.clear();
        mWake.wakeOne();
    }
    if (mRenderer)
        mRenderer->Stop();
    QElapsedTimer timer;
    timer.start();
    if (!wait(kSlowStopMs)) {
        qWarning() << "TPdfRenderEngine::Stop"
                   << "the render worker is still busy after" << kSlowStopMs << "ms";
        wait();
        qWarning() << "TPdfRenderEngine::Stop"
                   << "the render worker ended after" << timer.elapsed() << "ms";
    }
    if (mRenderer)
        mRenderer->Release();
    QMutexLocker lock(&mLock);
    // Otherwise AddTask would take the last block for one still in progress and refuse it.
    mCurrent = TPageRenderItem();
}

void TPdfRenderEngine::DropStale(const std::function<bool(const TPageRenderItem&)>& stale)
{
    QMutexLocker lock(&mLock);
    for (int i = mQueue.size() - 1; i >= 0; --i) {
        // Runs with mLock held, so stale must not call back into AddTask, QueuedTasks or
        // CurrentTask, which would deadlock.
        if (stale(mQueue[i]))
            mQueue.removeAt(i);
    }
    if (mCurrent.page >= 0 && stale(mCurrent) && mRenderer)
        mRenderer->Cancel();
}

QList<TPageRenderItem> TPdfRenderEngine::QueuedTasks() const
{
    QMutexLocker lock(&mLock);
    return mQueue;
}

TPageRenderItem TPdfRenderEngine::CurrentTask() const
{
    QMutexLocker lock(&mLock);
    return mCurrent;
}

void TPdfRenderEngine::run()
{
    for (;;) {
        if (mStop.load())
            return;
        {
            QMutexLocker lock(&mLock);
            mCurrent = TPageRenderItem();
            if (mStop.load())
                return;
            while (mQueue.isEmpty()) {
                mWake.wait(&mLock);
                if (mStop.load())
                    return;
            }
            mCurrent = mQueue.takeLast();
        }
        // An exception that left run would end the program; here it costs one block, which is not
        // reported.
        try {
            runRenderTask();
        } catch (const std::exception& e) {
            qDebug() << "runRenderTask error break" << e.what();
        } catch (...) {
            qDebug() << "runRenderTask error break";
        }
    }
}

void TPdfRenderEngine::runRenderTask()
{
    TPageRenderItem result = CurrentTask();
    if (result.page == -1)
        return;
    QImage image = mBuffers.Take(result.blockWidth, result.blockHeight);
    if (image.isNull()) {
        result.state = EPdfBlockState::NoBuffer;
    } else {
        // White is every byte 255 in RGB32; the C library's fill is the fastest at this size.
        std::memset(image.bits(), 0xFF, size_t(image.sizeInBytes()));
        result.state = mRenderer->Render(result, image);
        result.image = image;
    }
    // A cancelled block may be half drawn, and the cache, which tests only for a null image, would
    // keep it as finished.
    if (result.state == EPdfBlockState::Cancelled || mStop.load())
        return;
    emit sigBlockRenderFinished(result);
}
