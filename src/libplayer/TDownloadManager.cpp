/*
 * Creates download tasks, moves them to one worker thread and starts that thread only when a task
 * is started. Calls to a task and the state changes of listed tasks cross between the threads as
 * queued events, so the task list needs no lock as long as callers stay on the manager's thread. A
 * listed task leaves the list on its final state, on removal or when the list is cleared, and goes
 * to deferred deletion.
 */
#include "libplayer/TDownloadManager.h"

#include "libplayer/TDownloadTask.h"
#include "libplayer/THttpCommon.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QThread>

namespace libplayer {

namespace {

constexpr unsigned long kJoinMs = 10000;

} // namespace

TDownloadManager::TDownloadManager()
{
    qRegisterMetaType<libplayer::DownloadState>();
    qRegisterMetaType<libplayer::DownloadState>("DownloadState");
    m_thread = new QThread(this);
    // Made without a parent, because Qt does not move an object that has one to another thread.
    m_manager = new QNetworkAccessManager;
    m_manager->moveToThread(m_thread);
    // Set only now that the access manager lives on the worker thread, so that Qt does not make
    // the shared store its child.
    QObject* owner = THttpCommon::Instance();
    QNetworkCookieJar* jar = THttpCommon::Instance()->GetNetworkAccessManager()->cookieJar();
    m_manager->setCookieJar(jar);
    // Whatever parent the store has now, it goes back under THttpCommon, so that deleting
    // m_manager does not delete the shared cookies with it.
    if (jar->parent() != owner)
        jar->setParent(owner);
}

TDownloadManager::~TDownloadManager()
{
    for (TDownloadTask* task : qAsConst(m_tasks)) {
        disconnect(task, nullptr, this, nullptr);
        task->deleteLater();
    }
    m_tasks.clear();
    if (m_thread->isRunning()) {
        // Deleted on its own thread, which runs the deferred deletions as it ends.
        m_manager->deleteLater();
        EndThread();
    } else {
        delete m_manager;
    }
}

TDownloadTask* TDownloadManager::CreateTask(const QString& url, const QString& savePath)
{
    auto* task = new TDownloadTask(m_manager, url, savePath);
    task->moveToThread(m_thread);
    return task;
}

TDownloadTask* TDownloadManager::CreateTask(const QString& url, const QString& savePath, bool managed)
{
    TDownloadTask* task = CreateTask(url, savePath);
    if (managed) {
        connect(task, &TDownloadTask::downloadStateChanged, this, &TDownloadManager::OnDownloadStateChanged,
                Qt::QueuedConnection);
        m_tasks.append(task);
    }
    return task;
}

void TDownloadManager::StartTask(TDownloadTask* task, bool onlyIfListed)
{
    if (!task || (onlyIfListed && !m_tasks.contains(task)))
        return;
    if (!m_thread->isRunning())
        m_thread->start(QThread::InheritPriority);
    // Queued, so Start runs in the worker's event loop; a call posted before the loop is up waits
    // for it.
    QMetaObject::invokeMethod(task, "Start", Qt::QueuedConnection);
}

void TDownloadManager::RemoveTask(TDownloadTask* task)
{
    if (!m_tasks.removeOne(task))
        return;
    disconnect(task, &TDownloadTask::downloadStateChanged, this, &TDownloadManager::OnDownloadStateChanged);
    task->deleteLater();
}

void TDownloadManager::ClearTasks()
{
    for (TDownloadTask* task : qAsConst(m_tasks)) {
        disconnect(task, nullptr, this, nullptr);
        task->deleteLater();
    }
    m_tasks.clear();
    if (m_thread->isRunning())
        EndThread();
}

void TDownloadManager::EndThread()
{
    m_thread->quit();
    if (!m_thread->wait(kJoinMs)) {
        // Better a thread left behind than destroying a running one.
        qDebug() << "TDownloadManager::EndThread"
                 << "Error: the worker thread does not end";
        m_thread->setParent(nullptr);
        m_thread = new QThread(this);
    }
}

void TDownloadManager::OnDownloadStateChanged(libplayer::DownloadState state)
{
    if (state != DS_Finished && state != DS_Failed && state != DS_NetworkError)
        return;
    auto* task = qobject_cast<TDownloadTask*>(sender());
    if (!task || !m_tasks.contains(task))
        return;
    // Emitted before RemoveTask, while the task is still listed and its strings can be read.
    emit downLoadStateChanged(state, task->GetUrl(), task->GetSavePath());
    RemoveTask(task);
}

} // namespace libplayer
