/*
 * Keeps the table of upload tasks and translates between tasks and ids. Starts and pauses are
 * queued to the task, which works on the worker thread; its states and progress come back to slots
 * that identify it by sender(). A final state drops the task from the table, and signals from a
 * task no longer listed are ignored.
 */
#include "libcoretools/TZAVUploadImpl.h"

#include "libcoretools/TZAVUploadTask.h"

TZAVUploadImpl::TZAVUploadImpl(QObject* parent) : QObject(parent), m_worker(this)
{
    // Queued signals copy their arguments, which requires the type to be registered.
    qRegisterMetaType<EZAVUploadStatus>("EZAVUploadStatus");
}

TZAVUploadImpl::~TZAVUploadImpl()
{
    // Every task is silenced before the first is deleted, and the worker ends last because the
    // deletions go through it.
    m_tasks.ForEach([](QObject* task, const TUploadTaskInfo&) { Task(task)->End(); });
    m_tasks.ForEach([this](QObject* task, const TUploadTaskInfo&) { m_worker.DeleteNow(task); });
    m_worker.End();
}

TZAVUploadTask* TZAVUploadImpl::Task(QObject* object)
{
    return static_cast<TZAVUploadTask*>(object);
}

int TZAVUploadImpl::AddTask(TZAVUploadTask* task)
{
    if (!task)
        return -1;
    // Returning here for a known task also avoids connecting it twice, which would deliver each
    // signal twice.
    if (const TUploadTaskInfo* known = m_tasks.Find(task))
        return known->nID;
    if (!m_worker.Thread())
        return -1;
    const int id = m_tasks.Add(task, TUploadTaskInfo());
    // Whether delivery is queued is settled at each emit, so connecting before the task is adopted
    // is fine.
    connect(task, &TZAVUploadTask::SigStateChanged, this, &TZAVUploadImpl::OnStateChanged);
    connect(task, &TZAVUploadTask::SigProgressChanged, this, &TZAVUploadImpl::OnProgressChanged);
    task->SetAccessManager(m_worker.AccessManager());
    m_worker.Adopt(task);
    return id;
}

bool TZAVUploadImpl::StartTask(int nID)
{
    QObject* task = m_tasks.FindId(nID);
    if (task && !Task(task)->IsStarted())
        QMetaObject::invokeMethod(task, "StartTask", Qt::QueuedConnection);
    // Tells only whether the id is known: a task already started gives true as well, with nothing
    // queued.
    return task != nullptr;
}

bool TZAVUploadImpl::StartTask()
{
    m_tasks.ForEach([](QObject* task, const TUploadTaskInfo&) {
        if (!Task(task)->IsStarted())
            QMetaObject::invokeMethod(task, "StartTask", Qt::QueuedConnection);
    });
    return true;
}

bool TZAVUploadImpl::PauseTask(int nID)
{
    QObject* task = m_tasks.FindId(nID);
    if (task && Task(task)->IsStarted())
        QMetaObject::invokeMethod(task, "PauseTask", Qt::QueuedConnection);
    return task != nullptr;
}

bool TZAVUploadImpl::Remove(QObject* task)
{
    if (!task)
        return false;
    // The flag works at once, while the deletion comes later; a StartTask still waiting in the
    // queue then sends nothing.
    Task(task)->End();
    return DropTask(task);
}

bool TZAVUploadImpl::RemoveTask(int nID)
{
    return Remove(m_tasks.FindId(nID));
}

bool TZAVUploadImpl::RemoveAllTask()
{
    if (m_tasks.IsEmpty())
        return false;
    // Remove takes the entry out of the table, so First yields another one each time and the loop
    // ends.
    while (QObject* task = m_tasks.First())
        Remove(task);
    return true;
}

void TZAVUploadImpl::SetCookieJar(QNetworkCookieJar* jar)
{
    m_worker.SetCookieJar(jar);
}

QNetworkCookieJar* TZAVUploadImpl::GetCookiesJar()
{
    return m_worker.CookieJar();
}

void TZAVUploadImpl::OnStateChanged(EZAVUploadStatus eState)
{
    QObject* task = sender();
    const TUploadTaskInfo* info = m_tasks.Find(task);
    if (!info)
        return;
    // Copied before the emit, because a receiver may remove the task in its slot and leave info
    // dangling.
    const int id = info->nID;
    switch (eState) {
    case EZAVUploadStatus::NetworkError:
    case EZAVUploadStatus::NotAccepted:
    case EZAVUploadStatus::Dropped:
    case EZAVUploadStatus::Ended:
    case EZAVUploadStatus::Finished:
        emit SigStateChanged(id, eState);
        DropTask(task);
        break;
    case EZAVUploadStatus::SendFailed:
    case EZAVUploadStatus::Kept:
        emit SigStateChanged(id, eState);
        break;
    // Other states, Started among them, are not passed on.
    default:
        break;
    }
}

void TZAVUploadImpl::OnProgressChanged(quint64 nBytesSend, quint64 nBytesTotal)
{
    QObject* task = sender();
    const TUploadTaskInfo* info = m_tasks.Find(task);
    if (!info)
        return;
    const qint64 sent = static_cast<qint64>(nBytesSend);
    const qint64 total = static_cast<qint64>(nBytesTotal);
    emit SigProgressChanged(info->nID, sent, total);
    // The table is updated between the two signals, so the overall figures take in this report.
    m_tasks.Progress(task, sent, total);
    emit SigProgressChanged(m_tasks.DoneBytes(), m_tasks.TotalBytes());
}

bool TZAVUploadImpl::DropTask(QObject* task)
{
    if (!m_tasks.Drop(task))
        return false;
    // Reached only for a task that was still listed, so it is not scheduled twice. The deletion
    // runs in the task's own thread.
    task->deleteLater();
    return true;
}
