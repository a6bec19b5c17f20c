/*
 * Serves the engine's reads from a cache file, after fetching whatever that file still lacks.
 * PrepareData opens the record, loads the start and the end of the media and publishes the head.
 * After that, read goes through DownloadData, which asks the record for the gaps, and FetchRun,
 * which starts a task for a gap and sleeps until the shared TFetch reports a result. Before
 * PrepareData, and again after Stop or cancelRead, reads and downloads are refused.
 */
#include "libplayer/TNetworkFileIO.h"

#include "libplayer/TDownloadManager.h"
#include "libplayer/TDownloadTask.h"
#include "libplayer/TFileManager.h"
#include "libplayer/TSignatureTable.h"

#include <QDebug>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>

namespace libplayer {

// What the waiting thread and the download results share. Results arrive on the download
// manager's thread through a direct connection that holds this state, so a result never
// reaches a destroyed input.
struct TNetworkFileIO::TFetch {
    // Guards the plain fields below. The two atomic flags can be tested without it, but they are
    // set under it so that a thread about to sleep cannot miss the change.
    std::mutex lock;
    std::condition_variable changed;
    TFileManager files;
    QString url;
    const TDownloadTask* currentTask = nullptr;
    bool resultArrived = false;
    bool rangeDone = false;
    std::atomic<bool> stopped{true};
    std::atomic<bool> cancelled{false};

    void OnTaskStateChanged(TDownloadTask* task, DownloadState state);
};

// A task that ends in another state wakes nobody, so its attempt lasts until FetchRun's wait times
// out.
void TNetworkFileIO::TFetch::OnTaskStateChanged(TDownloadTask* task, DownloadState state)
{
    if (state != DS_Finished)
        return;
    // Held through the write too: Stop needs this lock before it closes the files, so a piece is
    // either written before that or dropped by the check below.
    std::lock_guard<std::mutex> guard(lock);
    if (stopped)
        return;
    if (task == currentTask && !url.isEmpty() && task->GetUrl() == url) {
        const QByteArray data = task->GetData();
        // A piece the record refuses is a failed attempt, not a done range.
        rangeDone = files.WriteFile(url, task->GetRangeStart(), data, data.size()) > 0;
        // Clearing currentTask tells FetchRun that the task was taken over and gets deleted here.
        currentTask = nullptr;
        task->deleteLater();
    } else {
        qDebug() << "TNetworkFileIO::OnTaskStateChanged"
                 << "url is not match !" << task->GetUrl() << url;
    }
    resultArrived = true;
    changed.notify_all();
}

TNetworkFileIO::TNetworkFileIO() : m_fetch(std::make_shared<TFetch>()) {}

TNetworkFileIO::~TNetworkFileIO()
{
    closeGate();
    Stop();
}

bool TNetworkFileIO::Ended() const
{
    return m_fetch->stopped || m_fetch->cancelled;
}

void TNetworkFileIO::PrepareData(QString filePath, QString /*key*/, QString strSavePath, qlonglong qFileSize)
{
    m_position = 0;
    SetUrl(filePath);
    m_savePath = strSavePath;
    m_size = qFileSize;
    {
        std::lock_guard<std::mutex> lock(m_fetch->lock);
        m_fetch->url = filePath;
        m_fetch->currentTask = nullptr;
        m_fetch->stopped = false;
        m_fetch->cancelled = false;
    }
    m_fetch->files.StartRecord(filePath, strSavePath, qFileSize);
    // With 50000 bytes the two ranges are 0 to 10239 and 39760 to 49999. The limit is twice the
    // head length, so above it they cannot overlap.
    if (qFileSize <= kWholeFileLimit) {
        DownloadData(0, qFileSize);
    } else {
        DownloadData(0, kHeadLength);
        DownloadData(qFileSize - kHeadLength, qFileSize);
    }
    // The download results need no check before this: a fetch that gave up has stopped the input
    // and reported the error, and verifyFileType then returns silently.
    verifyFileType();
}

bool TNetworkFileIO::DownloadData(qint64 start, qint64 end)
{
    // TFetch tracks a single current task, so downloads asked for by different threads must take
    // turns.
    std::lock_guard<std::mutex> one(m_downloadLock);
    if (Ended())
        return false;
    if (end <= start)
        return true;
    QMap<qint64, qint64> missing;
    // The record takes an inclusive end, hence end - 1. Each entry of missing maps the first byte
    // of a gap to its last.
    if (!m_fetch->files.GetFixDownloadBytes(GetUrl(), start, end - 1, missing))
        return false;
    for (auto run = missing.constBegin(); run != missing.constEnd(); ++run) {
        if (!FetchRun(run.key(), run.value()))
            return false;
    }
    return true;
}

// Both ends are inclusive. Each attempt gets a new task; three timeouts of 2 s mean about 6 s
// before the input gives up.
bool TNetworkFileIO::FetchRun(qint64 first, qint64 last)
{
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (Ended() || !m_downloads)
            return false;
        TDownloadTask* task = m_downloads->CreateTask(GetUrl(), m_savePath);
        task->SetRange(first, last);
        {
            // Must be set before StartTask, since the result may arrive on the other thread before
            // that call returns.
            std::lock_guard<std::mutex> lock(m_fetch->lock);
            m_fetch->currentTask = task;
            m_fetch->resultArrived = false;
            m_fetch->rangeDone = false;
        }
        std::shared_ptr<TFetch> fetch = m_fetch;
        connect(
            task, &TDownloadTask::downloadStateChanged, task,
            [fetch, task](DownloadState state) { fetch->OnTaskStateChanged(task, state); }, Qt::DirectConnection);
        m_downloads->StartTask(task, false);

        bool done = false;
        bool pending = false;
        {
            std::unique_lock<std::mutex> lock(m_fetch->lock);
            m_fetch->changed.wait_for(lock, std::chrono::seconds(kWaitSeconds), [this]() {
                return m_fetch->resultArrived || m_fetch->stopped || m_fetch->cancelled;
            });
            done = m_fetch->rangeDone;
            pending = m_fetch->currentTask == task;
            if (pending)
                m_fetch->currentTask = nullptr;
        }
        // Still pending means timeout, stop or cancel: the result handler has not taken the task,
        // so it is cut off and deleted here.
        if (pending) {
            disconnect(task, nullptr, nullptr, nullptr);
            task->deleteLater();
        } else {
            emit sigDownloadFinished();
        }
        if (Ended())
            return false;
        if (done)
            return true;
        if (attempt < kAttempts)
            qDebug() << "TNetworkFileIO::DownloadData"
                     << "download failed:" << first << "-" << last << "retry downloading ..." << attempt;
    }
    // Stopping first makes later reads fail by the time the error is shown. Stop takes the fetch
    // lock, which is free here, and not m_downloadLock, which DownloadData still holds.
    Stop();
    qDebug() << "TNetworkFileIO::DownloadData"
             << "retry out of times";
    emit sigShowErrorInfo(MissingMediaText());
    return false;
}

// Does not judge the type itself: it hands up to 1024 leading bytes to the signature table and
// announces the media as ready. An empty media counts as missing.
void TNetworkFileIO::verifyFileType()
{
    if (Ended())
        return;
    const qint64 wanted = std::min<qint64>(m_size, kTypeCheckLength);
    QByteArray head;
    const qint64 got = wanted > 0 ? m_fetch->files.ReadFile(GetUrl(), 0, head, wanted) : 0;
    if (wanted <= 0 || got < wanted) {
        qDebug() << "TNetworkFileIO::verifyFileType"
                 << "length of return data smaller than read!" << got << wanted;
        emit sigShowErrorInfo(MissingMediaText());
        return;
    }
    TSignatureTable::Instance().SetData(head);
    emit sigPrepareFinished(GetUrl());
}

// Returns 0 at the end of the media and -1 on failure. The position moves only after a successful
// copy, by the bytes delivered.
qint64 TNetworkFileIO::read(char* data, qint64 maxSize)
{
    if (Ended())
        return -1;
    const qint64 pos = m_position;
    const qint64 size = m_size;
    if (maxSize <= 0 || pos >= size)
        return 0;
    qint64 wanted = maxSize;
    if (pos + wanted > size) {
        qDebug() << "TNetworkFileIO::read"
                 << "readlen > mFileSize - pos" << wanted << size - pos;
        // At position 990 of 1000 bytes, a request for 64 becomes 10.
        wanted = size - pos;
    }
    if (!DownloadData(pos, pos + wanted))
        return -1;
    QByteArray bytes;
    const qint64 got = m_fetch->files.ReadFile(GetUrl(), pos, bytes, wanted);
    if (got <= 0) {
        qDebug() << "TNetworkFileIO::read"
                 << QStringLiteral("on line get file data is empty---mPos: %1, pos: %2, maxlen: %3, readlen: %4, "
                                   "mFileSize: %5")
                        .arg(m_position.load())
                        .arg(pos)
                        .arg(maxSize)
                        .arg(wanted)
                        .arg(size);
        return -1;
    }
    const qint64 count = std::min(got, maxSize);
    std::memcpy(data, bytes.constData(), size_t(count));
    m_position = pos + count;
    return count;
}

// The offset counts from the start whatever the second argument says. The size itself is refused
// as a target, and a refused seek keeps the old position.
bool TNetworkFileIO::seek(qint64 offset, int /*from*/)
{
    if (offset < 0 || offset >= m_size) {
        qDebug() << "TNetworkFileIO::seek"
                 << "seek pos out of file size!" << offset << m_size.load();
        return false;
    }
    m_position = offset;
    return true;
}

// Unlike Stop, keeps the URL and the cache file open, but reads stay refused until the next
// PrepareData.
void TNetworkFileIO::cancelRead()
{
    std::lock_guard<std::mutex> lock(m_fetch->lock);
    m_fetch->cancelled = true;
    m_fetch->changed.notify_all();
}

void TNetworkFileIO::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_fetch->lock);
        m_fetch->stopped = true;
        m_fetch->url.clear();
        m_fetch->changed.notify_all();
    }
    SetUrl(QString());
    emit sigStop();
    m_fetch->files.Close();
}

} // namespace libplayer
