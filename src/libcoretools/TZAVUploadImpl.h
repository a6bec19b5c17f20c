#pragma once

#include "libcoretools/EZAVUploadStatus.h"
#include "libcoretools/TUploadTaskInfo.h"
#include "libcoretools/TZAVTaskTable.h"
#include "libcoretools/TZAVWorkerThread.h"

#include <QObject>

class QNetworkCookieJar;
class TZAVUploadTask;

// Uploads run on one worker thread; states and progress come back by queued signals to the
// thread that made the manager, which must run an event loop. Failures (2, 3, 6) are forwarded
// with the id; 2 and 3 end the entry, 6 keeps it so the task can be started again.
class TZAVUploadImpl : public QObject
{
    Q_OBJECT

public:
    explicit TZAVUploadImpl(QObject* parent = nullptr);
    ~TZAVUploadImpl() override;

    // Takes ownership of task; the same task gives the same id; -1 without a worker.
    int AddTask(TZAVUploadTask* task);
    bool StartTask(int nID);
    bool StartTask();
    bool PauseTask(int nID);
    // A started task is ended for good: dropped at once and silent.
    bool RemoveTask(int nID);
    bool RemoveAllTask();
    void SetCookieJar(QNetworkCookieJar* jar);
    QNetworkCookieJar* GetCookiesJar();

signals:
    void SigStateChanged(int nTaskID, EZAVUploadStatus eStatus);
    void SigProgressChanged(qint64 nBytesSend, qint64 nBytesTotal);
    void SigProgressChanged(int nTaskID, qint64 nBytesSend, qint64 nBytesTotal);

private slots:
    void OnStateChanged(EZAVUploadStatus eState);
    void OnProgressChanged(quint64 nBytesSend, quint64 nBytesTotal);

private:
    using TTable = TZAVTaskTable<TUploadTaskInfo, &TUploadTaskInfo::llSendBytes, &TUploadTaskInfo::llTotalBytes,
                                 &TUploadTaskInfo::llLastSendBytes>;

    static TZAVUploadTask* Task(QObject* object);
    bool Remove(QObject* task);
    bool DropTask(QObject* task);

    TZAVWorkerThread m_worker;
    TTable m_tasks;
};
