/*
 * Keeps a table of download tasks and carries calls between the manager's thread and the worker
 * thread that runs them. A call looks its task up in the table, then sets a flag on it directly or
 * queues a slot for the worker. The task answers with signals that reach OnStateChanged and
 * OnProgressChanged, which turn the sender into its id. A final state takes the entry out of the
 * table and leaves the object to be deleted later.
 */
#include "libcoretools/TZAVDownloadImpl.h"

#include "libcoretools/TZAVDownloadTask.h"

TZAVDownloadImpl::TZAVDownloadImpl(QObject* parent) : QObject(parent), m_worker(this)
{
    qRegisterMetaType<EZAVDownloadStatus>("EZAVDownloadStatus");
}

TZAVDownloadImpl::~TZAVDownloadImpl()
{
    // Every task ends before the worker stops, so no request outlives the manager.
    m_tasks.ForEach([](QObject* task, const TDownloadTaskInfo&) { Task(task)->End(); });
    m_tasks.ForEach([this](QObject* task, const TDownloadTaskInfo&) { m_worker.DeleteNow(task); });
    m_worker.End();
}

TZAVDownloadTask* TZAVDownloadImpl::Task(QObject* object)
{
    return static_cast<TZAVDownloadTask*>(object);
}

int TZAVDownloadImpl::CreateTask(const QString& url, const QString& savePath, const QString& md5, quint64 offset)
{
    if (!m_worker.Thread())
        return -1;

    QObject* known = m_tasks.FindIf(
        [&](const TDownloadTaskInfo& info) { return info.strUrl == url && info.strSavePath == savePath; });
    // The same URL and save path give back the id of the existing task; the md5 and offset of this
    // call are then ignored.
    if (known)
        return m_tasks.Find(known)->nID;
    auto* task = new TZAVDownloadTask(m_worker.AccessManager(), url, savePath, md5, offset);
    connect(task, &TZAVDownloadTask::SigStateChanged, this, &TZAVDownloadImpl::OnStateChanged);
    connect(task, &TZAVDownloadTask::SigProgress, this, &TZAVDownloadImpl::OnProgressChanged);
    TDownloadTaskInfo info;
    info.strUrl = url;
    info.strSavePath = savePath;
    const int id = m_tasks.Add(task, info);
    m_worker.Adopt(task);
    return id;
}

bool TZAVDownloadImpl::Start(QObject* task)
{
    if (!task)
        return false;
    // IsRunning turns true only once the queued slot runs, so two quick calls can queue two
    // starts. The second then just reports Running, which OnStateChanged passes over.
    if (!Task(task)->IsRunning())
        QMetaObject::invokeMethod(task, "StartTask", Qt::QueuedConnection);
    return true;
}

bool TZAVDownloadImpl::StartTask(int nID)
{
    return Start(m_tasks.FindId(nID));
}

bool TZAVDownloadImpl::StartTask(const QString& url)
{
    return Start(FindUrl(url));
}

bool TZAVDownloadImpl::StartTask()
{
    m_tasks.ForEach([this](QObject* task, const TDownloadTaskInfo&) { Start(task); });
    return true;
}

bool TZAVDownloadImpl::PauseTask(int nID)
{
    QObject* task = m_tasks.FindId(nID);
    if (task && Task(task)->IsRunning())
        QMetaObject::invokeMethod(task, "PauseTask", Qt::QueuedConnection);
    return task != nullptr;
}

bool TZAVDownloadImpl::Remove(QObject* task)
{
    if (!task)
        return false;
    // Ending comes first so that the task falls silent without waiting for the worker; its
    // destructor aborts a request that is still open.
    Task(task)->End();
    return DropTask(task);
}

bool TZAVDownloadImpl::RemoveTask(int nID)
{
    return Remove(m_tasks.FindId(nID));
}

bool TZAVDownloadImpl::RemoveTask(const QString& url)
{
    return Remove(FindUrl(url));
}

bool TZAVDownloadImpl::RemoveTask()
{
    return Remove(m_tasks.First());
}

void TZAVDownloadImpl::SetCookieJar(QNetworkCookieJar* jar)
{
    m_worker.SetCookieJar(jar);
}

QObject* TZAVDownloadImpl::FindUrl(const QString& url) const
{
    return m_tasks.FindIf([&url](const TDownloadTaskInfo& info) { return info.strUrl == url; });
}

// RequestFailed is not final: the task has cleared its running flag without ending, so the same id
// can be started again.
bool TZAVDownloadImpl::EndsEntry(EZAVDownloadStatus state)
{
    switch (state) {
    case EZAVDownloadStatus::TimeOut:
    case EZAVDownloadStatus::MD5Mismatch:
    case EZAVDownloadStatus::OpenFileFailed:
    case EZAVDownloadStatus::DiskFull:
    case EZAVDownloadStatus::Failed:
    case EZAVDownloadStatus::Finished:
        return true;
    default:
        return false;
    }
}

void TZAVDownloadImpl::OnStateChanged(EZAVDownloadStatus eState)
{
    QObject* task = sender();
    const TDownloadTaskInfo* info = m_tasks.Find(task);
    // A signal queued before RemoveTask can still arrive afterwards; with no entry it is ignored.
    if (!info)
        return;
    // The id is copied because a slot on the signal below may remove the entry. DropTask asks for
    // deletion only when it took the entry out itself.
    const int id = info->nID;
    if (EndsEntry(eState)) {
        emit SigStateChanged(id, eState);
        DropTask(task);
    } else if (eState == EZAVDownloadStatus::Paused) {
        emit SigStateChanged(id, eState);
    } else if (eState == EZAVDownloadStatus::EmptySavePath || eState == EZAVDownloadStatus::RequestFailed) {
        emit SigStartRefused(id, eState);
    }
}

void TZAVDownloadImpl::OnProgressChanged(qint64 nBytesReceived, qint64 nBytesTotal)
{
    QObject* task = sender();
    const TDownloadTaskInfo* info = m_tasks.Find(task);
    if (!info)
        return;
    emit SigProgressChanged(info->nID, nBytesReceived, nBytesTotal);
    // The table is updated between the two signals, so the totals sent next include this step.
    m_tasks.Progress(task, nBytesReceived, nBytesTotal);
    emit SigProgressChanged(m_tasks.DoneBytes(), m_tasks.TotalBytes());
}

bool TZAVDownloadImpl::DropTask(QObject* task)
{
    if (!m_tasks.Drop(task))
        return false;
    task->deleteLater();
    return true;
}
