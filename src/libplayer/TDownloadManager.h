#pragma once

#include "libplayer/DownloadState.h"

#include <QList>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QThread;

namespace libplayer {

class TDownloadTask;

// Runs download tasks on a worker thread of its own, over one access manager that shares
// libplayer's cookie store. One per network player; made and destroyed on the GUI thread.
// Unlisted tasks belong to their creators, who delete them (deleteLater) before the manager goes.
class TDownloadManager : public QObject
{
    Q_OBJECT
public:
    TDownloadManager();
    ~TDownloadManager() override;

    // A new task on the worker thread; the caller owns it.
    TDownloadTask* CreateTask(const QString& url, const QString& savePath);
    // With managed, the manager relays the task's final state and deletes it.
    TDownloadTask* CreateTask(const QString& url, const QString& savePath, bool managed);
    void StartTask(TDownloadTask* task, bool onlyIfListed);
    void RemoveTask(TDownloadTask* task);
    // Deletes the listed tasks and ends the worker thread (it starts again with the next task).
    void ClearTasks();

signals:
    void downLoadStateChanged(libplayer::DownloadState state, QString strUrl, QString strSavePath);

private slots:
    void OnDownloadStateChanged(libplayer::DownloadState state);

private:
    void EndThread();

    QNetworkAccessManager* m_manager = nullptr;
    QThread* m_thread = nullptr;
    QList<TDownloadTask*> m_tasks;
};

} // namespace libplayer
