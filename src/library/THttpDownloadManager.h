#pragma once

#include "library/EHttpDownloadStatus.h"
#include "library/THttpDownloadInfo.h"
#include "library/THttpDownloadRequest.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

class THttpDownloadTask;

// The process-wide owner of the ranged download tasks: callers get a task id back, start, stop
// and remove the task by it and follow every task through the two signals. GUI thread only.
class THttpDownloadManager : public QObject
{
    Q_OBJECT
public:
    static THttpDownloadManager* Instance();
    // Deletes every task (joining its writer thread) and the manager.
    static void Shutdown();
    ~THttpDownloadManager() override;

    // Fetches the file's information (at most 2000 ms, the thread's events run meanwhile).
    uint AddTask(const THttpDownloadRequest& request);
    uint CreateTask(const THttpDownloadRequest& request, const THttpDownloadInfo& info);
    void StartTask(uint id);
    void StopTask(uint id);
    void RemoveTask(uint id);
    EHttpDownloadError GetTaskError(uint id) const;
    qint64 GetTaskSpeed(uint id) const;
    bool GetTaskInfo(uint id, THttpDownloadRequest* request, THttpDownloadInfo* info) const;
    QList<uint> GetTaskIds() const { return m_tasks.keys(); }

signals:
    void ProgressChanged(uint id, qlonglong bytesDownloaded, qlonglong bytesTotal);
    void StatusChanged(uint id, EHttpDownloadStatus status);

private:
    THttpDownloadManager();

    QMap<uint, THttpDownloadTask*> m_tasks;
    QList<QPointer<THttpDownloadTask>> m_removed;
};
