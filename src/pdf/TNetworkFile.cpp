#include "pdf/TNetworkFile.h"

#include "library/TDownloadManager.h"
#include "library/TPlayerDownloadTask.h"

#include <QThread>
#include <cstring>

TNetworkFile::TNetworkFile(const QString& url, QObject* parent) : TAbstractFile(parent), mUrl(url)
{
    TDownloadManager* manager = TDownloadManager::Instance();
    mTask = manager->CreateTask(url, QString(), true);
    if (!mTask) {
        Finish(QByteArray());
        return;
    }
    connect(mTask.data(), &TPlayerDownloadTask::downloadProgress, this, &TNetworkFile::downloadProgress);
    connect(mTask.data(), &TPlayerDownloadTask::downloadStateChanged, this, &TNetworkFile::OnStateChanged);
    manager->StartTask(mTask.data(), true);
}

TNetworkFile::~TNetworkFile()
{
    // Only a download still running is handed back; an ended one the manager deletes itself.
    if (mTask) {
        TPlayerDownloadTask* task = mTask.data();
        mTask.clear();
        disconnect(task, nullptr, this, nullptr);
        TDownloadManager::Instance()->RemoveTask(task);
    }
    Finish(QByteArray());
}

void TNetworkFile::downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    if (bytesTotal == 0 || !mTask)
        return;
    if (bytesReceived * 100 / bytesTotal < 100)
        return;
    // The task's final state follows this report; the manager hands the task back on it, and
    // removing it here first would leave that queued call a deleted sender.
    Finish(mTask->GetData());
    mTask.clear();
}

void TNetworkFile::OnStateChanged(DownloadState state)
{
    // A download that ends without its 100 % report (failed, cut, or without a length) leaves
    // the source empty rather than waiting for ever.
    if (state == DownloadStateStarted)
        return;
    mTask.clear();
    Finish(QByteArray());
}

void TNetworkFile::Finish(const QByteArray& data)
{
    QMutexLocker lock(&mMutex);
    if (!mComplete) {
        mData = data;
        mComplete = true;
    }
    mDone.wakeAll();
}

void TNetworkFile::Abort()
{
    TAbstractFile::Abort();
    QMutexLocker lock(&mMutex);
    if (!mComplete) {
        mData.clear();
        mComplete = true;
    }
    mDone.wakeAll();
}

bool TNetworkFile::IsComplete() const
{
    QMutexLocker lock(&mMutex);
    return mComplete;
}

bool TNetworkFile::WaitComplete()
{
    QMutexLocker lock(&mMutex);
    // The GUI thread delivers the download's reports, so it must never wait for them.
    if (QThread::currentThread() != thread()) {
        while (!mComplete && !IsAborted())
            mDone.wait(&mMutex);
    }
    return mComplete && !mData.isEmpty();
}

qint64 TNetworkFile::Read(char* data, qint64 maxSize)
{
    QMutexLocker lock(&mMutex);
    if (!mComplete || maxSize <= 0 || mPos < 0 || mPos >= mData.size())
        return 0;
    const qint64 n = qMin(maxSize, qint64(mData.size()) - mPos);
    std::memcpy(data, mData.constData() + mPos, size_t(n));
    return n;
}

qint64 TNetworkFile::Write(const char* data, qint64 size)
{
    QMutexLocker lock(&mMutex);
    if (!mComplete || size <= 0 || mPos < 0)
        return 0;
    const qint64 replaced = qBound(qint64(0), qint64(mData.size()) - mPos, size);
    if (replaced > 0)
        std::memcpy(mData.data() + mPos, data, size_t(replaced));
    mData.append(data + replaced, int(size - replaced));
    return size;
}

bool TNetworkFile::Seek(qint64 pos)
{
    QMutexLocker lock(&mMutex);
    const qint64 size = mData.size();
    mPos = pos <= size ? pos : size - 1;
    return true;
}

qint64 TNetworkFile::Size()
{
    if (!WaitComplete() || IsAborted())
        return 0;
    QMutexLocker lock(&mMutex);
    return mData.size();
}

qint64 TNetworkFile::ReadAt(qint64 pos, char* data, qint64 size)
{
    if (!WaitComplete() || IsAborted())
        return -1;
    QMutexLocker lock(&mMutex);
    if (pos < 0 || size < 0 || pos > mData.size())
        return -1;
    const qint64 n = qMin(size, qint64(mData.size()) - pos);
    std::memcpy(data, mData.constData() + pos, size_t(n));
    return n;
}
