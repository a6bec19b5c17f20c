/*
 * Creates download tasks that live on one worker thread and steers them from the thread of this
 * object by queued calls. A managed task stays in m_tasks until it reports an end state, then in
 * m_ended until the other receivers have had that report. The worker starts with the first task
 * started and runs until destruction.
 */
#include "library/TDownloadManager.h"

#include "app/THttpCommon.h"
#include "app/TInstanceHolder.h"
#include "library/TPlayerDownloadTask.h"

#include <QNetworkAccessManager>
#include <QThread>

namespace {
TInstanceHolder<TDownloadManager> g_instance;
}

TDownloadManager* TDownloadManager::Instance()
{
    return g_instance.Get([] { return new TDownloadManager(); });
}

void TDownloadManager::Shutdown()
{
    g_instance.Reset();
}

TDownloadManager::TDownloadManager() : m_accessManager(new QNetworkAccessManager), m_workerThread(new QThread(this))
{
    // A queued signal from the worker can carry the state only once its type is registered.
    qRegisterMetaType<DownloadState>("DownloadState");
    THttpCommon::Instance()->ShareCookieJar(m_accessManager);
    // Made without a parent, as Qt does not move an object that has one; the destructor deletes it
    // instead.
    m_accessManager->moveToThread(m_workerThread);
}

TDownloadManager::~TDownloadManager()
{
    // Nothing runs on the worker any more when its objects go.
    m_workerThread->quit();
    m_workerThread->wait();
    // Tasks go before the access manager they were created with.
    qDeleteAll(m_tasks);
    m_tasks.clear();
    qDeleteAll(m_ended);
    m_ended.clear();
    delete m_accessManager;
}

TPlayerDownloadTask* TDownloadManager::CreateTask(const QString& url, const QString& savePath, bool managed)
{
    auto* task = new TPlayerDownloadTask(m_accessManager, url, savePath, false);
    task->moveToThread(m_workerThread);
    // An unmanaged task is in no list: RemoveTask ignores it, StartTask runs it only without
    // onlyIfListed, and this class never deletes it.
    if (managed) {
        m_tasks.append(task);
        connect(task, &TPlayerDownloadTask::downloadStateChanged, this, &TDownloadManager::OnDownloadStateChanged);
    }
    return task;
}

void TDownloadManager::StartTask(TPlayerDownloadTask* task, bool onlyIfListed)
{
    // The list check compares addresses only, so with onlyIfListed a pointer to a task already
    // deleted does no harm.
    if (!task || (onlyIfListed && !m_tasks.contains(task)))
        return;
    if (!m_workerThread->isRunning())
        m_workerThread->start(QThread::InheritPriority);
    // Queued, so Start runs in the worker's event loop, even if that loop has yet to begin.
    QMetaObject::invokeMethod(task, "Start", Qt::QueuedConnection);
}

void TDownloadManager::RemoveTask(TPlayerDownloadTask* task)
{
    if (m_tasks.removeAll(task) == 0)
        return;
    if (m_workerThread->isRunning())
        task->deleteLater();
    else
        delete task; // never started: no event loop would delete it
}

void TDownloadManager::OnDownloadStateChanged(DownloadState state)
{
    auto* task = qobject_cast<TPlayerDownloadTask*>(sender());
    // A report still queued when its task was removed finds the task unlisted and is dropped.
    if (state == DownloadStateStarted || !task || !m_tasks.contains(task))
        return;
    if (state != DownloadStateFinished && state != DownloadStateFailed && state != DownloadStateNetworkError)
        return;
    QMetaObject::invokeMethod(task, "Stop", Qt::QueuedConnection);
    emit downLoadStateChanged(state, task->GetUrl(), task->GetSavePath());
    m_tasks.removeAll(task);
    // The viewers have this same report still queued on this thread and know it by its sender:
    // the task is deleted only after them, not by the worker meanwhile.
    m_ended.append(task);
    QMetaObject::invokeMethod(
        this,
        [this, task] {
            if (m_ended.removeOne(task))
                task->deleteLater();
        },
        Qt::QueuedConnection);
}
