#pragma once

#include "libcoretools/CoreToolsExport.h"
#include "libcoretools/EZAVMD5Status.h"

#include <QObject>
#include <QString>

class TZAVMD5Impl;

// File digests: tasks hashed on a worker thread with progress, or one file at once. Tasks
// report to the thread that first called Instance, which must run an event loop. After
// Release the task calls answer -1 or false; GetMD5 keeps working.
class CORETOOLS_EXPORT TZAVMD5 : public QObject
{
    Q_OBJECT

public:
    static TZAVMD5& Instance();
    ~TZAVMD5() override;

    int CreateTask(const QString& path, bool flag);
    bool StartTask(int nID);
    bool StartTask();
    bool RemoveTask(int nID);
    bool RemoveTask();
    // Hashes path on the caller's thread: 6 with 32 lower-case hexadecimal digits, else 1 or 2.
    EZAVMD5Status GetMD5(const QString& path, bool flag, QString& strMD5);
    void Release();

signals:
    void SigProgressChanged(int nID, qint64 nSendByte, qint64 nTotalByte);
    void SigProgressChanged(qint64 nSendByte, qint64 nTotalByte);
    void SigStateChanged(int nID, EZAVMD5Status eStatus, QString strMD5);

private:
    TZAVMD5();

    TZAVMD5Impl* m_impl;
};
