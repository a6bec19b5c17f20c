/*
 * Logs each item it is asked to render and fills the image with one colour computed from that
 * item. Render blocks on its caller's thread while a hold is on; another thread can lift the hold,
 * cancel, or wait for a given number of starts. One mutex and one condition variable guard all of
 * this state.
 */
#pragma once

#include "pdf/IPdfBlockRenderer.h"
#include "pdf/TPageRenderItem.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <chrono>
#include <condition_variable>
#include <mutex>

// Paints each block in a colour of its own; can hold renders until released, and fail pages.
class TFakeBlockRenderer : public IPdfBlockRenderer
{
public:
    EPdfBlockState Render(const TPageRenderItem& item, QImage& image) override
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // Logged and announced before the wait, so WaitStarted can return while this render is
        // still held.
        mStarted.append(item);
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return !mHold || mCancel; });
        // A cancel ends a single render, even a held one, and wins over a failing page. Set while
        // nothing renders, it hits the next Render unless Release clears it first.
        if (mCancel) {
            mCancel = false;
            ++mCancelled;
            return EPdfBlockState::Cancelled;
        }
        if (item.page == mFailPage)
            return EPdfBlockState::NotLoadable;
        image.fill(ColourOf(item));
        return EPdfBlockState::Rendered;
    }
    void Cancel() override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCancel = true;
        mChanged.notify_all();
    }
    void Stop() override { Cancel(); }
    void Release() override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCancel = false;
    }

    void Hold(bool hold)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHold = hold;
        mChanged.notify_all();
    }
    void FailPage(int page)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFailPage = page;
    }
    // Waits until count renders have started.
    bool WaitStarted(int count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // Counts starts since construction, including cancelled and failed renders; gives false
        // after ten seconds.
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mStarted.size() >= count; });
    }
    QList<TPageRenderItem> Started()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStarted;
    }
    int Cancelled()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCancelled;
    }
    static QRgb ColourOf(const TPageRenderItem& item)
    {
        // Page 2 with x 70, width 100 and y 140 gives red 40 + 74 = 114, green 40 + 110 = 150 and
        // blue 40 + 20 = 60. The modulo keeps each channel within 40 to 239 for non-negative
        // items.
        return qRgb(40 + (item.page * 37) % 200, 40 + (item.x / 7 + item.width) % 200, 40 + (item.y / 7) % 200);
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    QList<TPageRenderItem> mStarted;
    bool mHold = false;
    bool mCancel = false;
    int mCancelled = 0;
    int mFailPage = -1;
};
