/*
 * Keeps the download tasks in a map by id and passes their signals on as its own. AddTask waits in
 * a local event loop for the file's information and then calls CreateTask, which a caller who
 * already has the information can use directly. Creating a task does not start it; StartTask does.
 * Id 0 stands for no task, and calls with an unknown id do nothing or return a neutral value.
 */
#include "library/THttpDownloadManager.h"

#include "app/TInstanceHolder.h"
#include "library/THttpDownloadInfoFetcher.h"
#include "library/THttpDownloadTask.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

namespace {

TInstanceHolder<THttpDownloadManager> g_instance;
constexpr int kMaxTasks = 10000;
constexpr int kFetchTimeoutMs = 2000;

// Two spellings of one file ("a//b", "a/./b") are one path; letter case is kept.
QString SamePathKey(const QString& path)
{
    // Works on the path's text, so the file need not exist. Symbolic links are not resolved: a
    // link and its target count as two paths.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

THttpDownloadManager* THttpDownloadManager::Instance()
{
    return g_instance.Get([] { return new THttpDownloadManager(); });
}

void THttpDownloadManager::Shutdown()
{
    g_instance.Reset();
}

THttpDownloadManager::THttpDownloadManager()
{
    qRegisterMetaType<EHttpDownloadStatus>("EHttpDownloadStatus");
    qRegisterMetaType<EHttpDownloadError>("EHttpDownloadError");
    qRegisterMetaType<THttpDownloadInfo>("THttpDownloadInfo");
}

THttpDownloadManager::~THttpDownloadManager()
{
    qDeleteAll(m_tasks);
    m_tasks.clear();
    // Removed tasks whose deferred deletion has not run yet.
    for (const QPointer<THttpDownloadTask>& task : qAsConst(m_removed))
        delete task.data();
    m_removed.clear();
}

uint THttpDownloadManager::AddTask(const THttpDownloadRequest& request)
{
    auto* fetcher = new THttpDownloadInfoFetcher;
    QEventLoop loop;
    bool ok = false;
    THttpDownloadInfo info;
    const QMetaObject::Connection done = connect(fetcher, &THttpDownloadInfoFetcher::GetHttpDownloadInfoDone, &loop,
                                                 [&](bool fetched, const THttpDownloadInfo& answer) {
                                                     ok = fetched;
                                                     info = answer;
                                                     loop.quit();
                                                 });
    // When no answer comes within 2000 ms the loop ends with ok still false, and the caller gets
    // 0.
    QTimer::singleShot(kFetchTimeoutMs, Qt::CoarseTimer, &loop, &QEventLoop::quit);
    fetcher->Fetch(request.request.url().toString());
    // Other events of this thread run here, so tasks may be added or removed before the loop
    // returns. CreateTask looks at the map only afterwards.
    loop.exec();
    // The lambda writes to locals of this call, so it is cut off before they go out of scope.
    disconnect(done);
    fetcher->deleteLater();
    return ok ? CreateTask(request, info) : 0;
}

uint THttpDownloadManager::CreateTask(const THttpDownloadRequest& request, const THttpDownloadInfo& info)
{
    if (m_tasks.size() > kMaxTasks)
        return 0;
    const QString key = SamePathKey(request.filePath);
    // Two tasks must not write one file. A second request for the same path gets the existing
    // task's id, even if its URL or start offset differs.
    for (THttpDownloadTask* task : qAsConst(m_tasks)) {
        THttpDownloadRequest held;
        task->GetRequest(held);
        if (SamePathKey(held.filePath) == key)
            return task->GetId();
    }
    uint id = 0;
    // Draws again on 0, which callers read as failure, and on an id already in use.
    while (id == 0 || m_tasks.contains(id))
        id = QUuid::createUuid().data1;
    auto* task = new THttpDownloadTask(request, info, id);
    connect(task, &THttpDownloadTask::TaskProgress, this, &THttpDownloadManager::ProgressChanged);
    connect(task, &THttpDownloadTask::TaskStatusChanged, this, &THttpDownloadManager::StatusChanged);
    m_tasks.insert(id, task);
    return id;
}

void THttpDownloadManager::StartTask(uint id)
{
    if (THttpDownloadTask* task = m_tasks.value(id))
        task->Start();
}

void THttpDownloadManager::StopTask(uint id)
{
    if (THttpDownloadTask* task = m_tasks.value(id))
        task->Stop();
}

void THttpDownloadManager::RemoveTask(uint id)
{
    // Taken out of the map at once, so the id is unknown from here on, while the object lives
    // until its deferred deletion. That allows a removal from within one of the task's own
    // signals. The guarded pointer in m_removed lets the destructor delete the task if the event
    // loop never gets to it.
    THttpDownloadTask* task = m_tasks.take(id);
    if (!task)
        return;
    // Its transfer ends silently: no stop statuses reach the manager's listeners.
    disconnect(task, nullptr, this, nullptr);
    task->deleteLater();
    m_removed.removeAll(nullptr);
    m_removed.append(task);
}

EHttpDownloadError THttpDownloadManager::GetTaskError(uint id) const
{
    const THttpDownloadTask* task = m_tasks.value(id);
    return task ? task->GetError() : HttpDownloadNoError;
}

qint64 THttpDownloadManager::GetTaskSpeed(uint id) const
{
    const THttpDownloadTask* task = m_tasks.value(id);
    return task ? task->GetSpeed() : 0;
}

bool THttpDownloadManager::GetTaskInfo(uint id, THttpDownloadRequest* request, THttpDownloadInfo* info) const
{
    const THttpDownloadTask* task = m_tasks.value(id);
    if (!task)
        return false;
    if (request)
        task->GetRequest(*request);
    if (info)
        task->GetInfo(*info);
    return true;
}
