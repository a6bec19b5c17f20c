#pragma once

#include "libcoretools/EZAVDownloadStatus.h"
#include "libcoretools/TDownloadTaskInfo.h"
#include "libcoretools/TZAVTaskTable.h"
#include "libcoretools/TZAVWorkerThread.h"

#include <QObject>

class QNetworkCookieJar;
class TZAVDownloadTask;

// Resumable downloads run on one worker thread. Tasks report by queued signals to the thread
// that made the manager, which must run an event loop; the table lives on that thread only.
class TZAVDownloadImpl : public QObject
{
    Q_OBJECT

public:
    explicit TZAVDownloadImpl(QObject* parent = nullptr);
    ~TZAVDownloadImpl() override;

    int CreateTask(const QString& url, const QString& savePath, const QString& md5, quint64 offset);
    bool StartTask(int nID);
    bool StartTask(const QString& url);
    bool StartTask();
    bool PauseTask(int nID);
    // A running task is ended for good: dropped at once, deleted on the worker, silent; its
    // file and resume record stay.
    bool RemoveTask(int nID);
    bool RemoveTask(const QString& url);
    bool RemoveTask();
    void SetCookieJar(QNetworkCookieJar* jar);
    // The final states of a task: its entry goes with them.
    static bool EndsEntry(EZAVDownloadStatus state);

signals:
    void SigStateChanged(int nTaskID, EZAVDownloadStatus eStatus);
    void SigProgressChanged(qint64 nBytesReceived, qint64 nBytesTotal);
    void SigProgressChanged(int nTaskID, qint64 nBytesReceived, qint64 nBytesTotal);
    // States 1 and 6: the task did not start; its entry stays.
    void SigStartRefused(int nTaskID, EZAVDownloadStatus eStatus);

private slots:
    void OnStateChanged(EZAVDownloadStatus eState);
    void OnProgressChanged(qint64 nBytesReceived, qint64 nBytesTotal);

private:
    using TTable = TZAVTaskTable<TDownloadTaskInfo, &TDownloadTaskInfo::llReceivedBytes,
                                 &TDownloadTaskInfo::llTotalBytes, &TDownloadTaskInfo::llLastReceivedBytes>;

    static TZAVDownloadTask* Task(QObject* object);
    bool Start(QObject* task);
    bool Remove(QObject* task);
    bool DropTask(QObject* task);
    QObject* FindUrl(const QString& url) const;

    TZAVWorkerThread m_worker;
    TTable m_tasks;
};
