#pragma once

#include "libcoretools/EZAVMD5Status.h"
#include "libcoretools/TMD5TaskInfo.h"
#include "libcoretools/TZAVTaskTable.h"
#include "libcoretools/TZAVWorkerThread.h"

#include <QObject>

class TFileMD5Parse;

// File digests as tasks on one worker thread, reported by queued signals to the thread that
// made the manager, which must run an event loop. GetMD5 hashes on the caller's thread.
class TZAVMD5Impl : public QObject
{
    Q_OBJECT

public:
    explicit TZAVMD5Impl(QObject* parent = nullptr);
    ~TZAVMD5Impl() override;

    int CreateTask(const QString& path, bool flag);
    bool StartTask(int nID);
    bool StartTask();
    bool RemoveTask(int nID);
    bool RemoveTask();
    static EZAVMD5Status GetMD5(const QString& path, bool flag, QString& strMD5);

signals:
    void SigProgressChanged(int nID, qint64 nSendByte, qint64 nTotalByte);
    void SigProgressChanged(qint64 nSendByte, qint64 nTotalByte);
    void SigStateChanged(int nID, EZAVMD5Status eMMSStatus, QString strMD5);

private slots:
    void OnProgress(qint64 llSendBytes, qint64 llTotalBytes);
    void OnStateChanged(EZAVMD5Status eMMSStatus);

private:
    using TTable = TZAVTaskTable<TMD5TaskInfo, &TMD5TaskInfo::llSendBytes, &TMD5TaskInfo::llTotalBytes,
                                 &TMD5TaskInfo::llLastSendBytes>;

    void Start(QObject* task);
    bool Remove(QObject* task);
    void DropTask(QObject* task);

    TZAVWorkerThread m_worker;
    TTable m_tasks;
};
