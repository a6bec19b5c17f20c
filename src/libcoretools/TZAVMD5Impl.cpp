/*
 * Keeps a table of hashing tasks that live on one worker thread, while the table itself is used on
 * the manager's thread. CreateTask registers a task and moves it over, StartTask queues its run
 * there, and its signals come back to OnProgress and OnStateChanged, which add the task number and
 * the totals. A state report ends the task: it is dropped from the table and deleted.
 */
#include "libcoretools/TZAVMD5Impl.h"

#include "libcoretools/TFileMD5Parse.h"

TZAVMD5Impl::TZAVMD5Impl(QObject* parent) : QObject(parent), m_worker(this)
{
    // Queued signals copy their arguments by type name, so the status type must be registered
    // before a task reports.
    qRegisterMetaType<EZAVMD5Status>("EZAVMD5Status");
}

TZAVMD5Impl::~TZAVMD5Impl()
{
    // Every run is asked to stop first, so the worker is free after its current chunk.
    m_tasks.ForEach([](QObject* task, const TMD5TaskInfo&) { static_cast<TFileMD5Parse*>(task)->StopTask(); });
    // The tasks are deleted while the worker thread still exists; End comes last.
    m_tasks.ForEach([this](QObject* task, const TMD5TaskInfo&) { m_worker.DeleteNow(task); });
    m_worker.End();
}

int TZAVMD5Impl::CreateTask(const QString& path, bool flag)
{
    if (!m_worker.Thread())
        return -1;
    // The same path and flag share one task: asking twice returns the same number, while the other
    // flag makes a new task.
    QObject* known = m_tasks.FindIf(
        [&](const TMD5TaskInfo& info) { return info.strFilePath == path && info.bFlag == flag; });
    if (known)
        return m_tasks.Find(known)->nID;
    auto* task = new TFileMD5Parse(path, flag);
    connect(task, &TFileMD5Parse::SigProgress, this, &TZAVMD5Impl::OnProgress);
    connect(task, &TFileMD5Parse::SigStateChanged, this, &TZAVMD5Impl::OnStateChanged);
    TMD5TaskInfo info;
    info.strFilePath = path;
    info.bFlag = flag;
    const int id = m_tasks.Add(task, info);
    m_worker.Adopt(task);
    return id;
}

void TZAVMD5Impl::Start(QObject* task)
{
    // The call is queued so that the hashing runs on the worker, not on the caller's thread.
    if (!static_cast<TFileMD5Parse*>(task)->IsRunning())
        QMetaObject::invokeMethod(task, "StartTask", Qt::QueuedConnection);
}

bool TZAVMD5Impl::StartTask(int nID)
{
    QObject* task = m_tasks.FindId(nID);
    if (task)
        Start(task);
    return task != nullptr;
}

bool TZAVMD5Impl::StartTask()
{
    m_tasks.ForEach([this](QObject* task, const TMD5TaskInfo&) { Start(task); });
    return true;
}

// A running task is only asked to stop and leaves the table when its state report arrives. An idle
// one will send no report, so it is dropped here, without a signal.
bool TZAVMD5Impl::Remove(QObject* task)
{
    if (!task)
        return false;
    auto* parse = static_cast<TFileMD5Parse*>(task);
    if (parse->IsRunning())
        parse->StopTask();
    else
        DropTask(task);
    return true;
}

bool TZAVMD5Impl::RemoveTask(int nID)
{
    return Remove(m_tasks.FindId(nID));
}

bool TZAVMD5Impl::RemoveTask()
{
    return Remove(m_tasks.First());
}

EZAVMD5Status TZAVMD5Impl::GetMD5(const QString& path, bool flag, QString& strMD5)
{
    TFileMD5Parse parse(path, flag);
    // Called directly, so it returns when the hashing is over. strMD5 is cleared unless the run
    // finished.
    parse.StartTask();
    strMD5 = parse.Status() == EZAVMD5Status::Finished ? parse.Digest() : QString();
    return parse.Status();
}

void TZAVMD5Impl::OnProgress(qint64 llSendBytes, qint64 llTotalBytes)
{
    QObject* task = sender();
    const TMD5TaskInfo* info = m_tasks.Find(task);
    // A queued report can arrive after its task was dropped; it is ignored.
    if (!info)
        return;
    emit SigProgressChanged(info->nID, llSendBytes, llTotalBytes);
    m_tasks.Progress(task, llSendBytes, llTotalBytes);
    emit SigProgressChanged(m_tasks.DoneBytes(), m_tasks.TotalBytes());
}

void TZAVMD5Impl::OnStateChanged(EZAVMD5Status eMMSStatus)
{
    auto* task = static_cast<TFileMD5Parse*>(sender());
    const TMD5TaskInfo* info = m_tasks.Find(task);
    if (!info)
        return;
    const QString digest = eMMSStatus == EZAVMD5Status::Finished ? task->Digest() : QString();
    emit SigStateChanged(info->nID, eMMSStatus, digest);
    DropTask(task);
}

void TZAVMD5Impl::DropTask(QObject* task)
{
    // Only the call that takes the task out of the table schedules its deletion, which then
    // happens on the task's own thread.
    if (m_tasks.Drop(task))
        task->deleteLater();
}
