/*
 * Reads use up a budget under one mutex; the read that finds it spent parks its thread until Abort
 * sets the flag, then returns -1. A test reads on one thread and calls WaitBlocked on another to
 * know that the reader is parked before it stops it.
 */
#pragma once

#include "pdf/TLocalFile.h"

#include <condition_variable>
#include <mutex>

// A local book whose reads stop after a number of them until the source is aborted, like a
// network source that stalls.
class TBlockingFile : public TLocalFile
{
public:
    TBlockingFile(const QString& path, int freeReads) : TLocalFile(path), mFreeReads(freeReads) {}
    qint64 ReadAt(qint64 pos, char* data, qint64 size) override
    {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            // With mFreeReads at 2, two reads pass and the third blocks. After an abort the wait
            // returns at once, so later reads fail without stalling.
            if (mFreeReads-- <= 0) {
                mBlocked = true;
                mChanged.notify_all();
                mChanged.wait(lock, [this] { return mAborted; });
                return -1;
            }
        }
        return TLocalFile::ReadAt(pos, data, size);
    }
    void Abort() override
    {
        TLocalFile::Abort();
        std::lock_guard<std::mutex> lock(mMutex);
        mAborted = true;
        mChanged.notify_all();
    }
    bool WaitBlocked()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [this] { return mBlocked; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mFreeReads;
    bool mBlocked = false;
    bool mAborted = false;
};
