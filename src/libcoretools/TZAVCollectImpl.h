#pragma once

#include "libcoretools/EZAVCollectStatus.h"
#include "libcoretools/EZAVUploadStatus.h"
#include "libcoretools/TZAVCollectParam.h"

#include <QList>
#include <QObject>

class TZAVUploadImpl;

// Sends usage records as one upload each; the outcome is not reported to the caller.
class TZAVCollectImpl : public QObject
{
    Q_OBJECT

public:
    static TZAVCollectImpl& Instance();
    ~TZAVCollectImpl() override;

    EZAVCollectStatus ReportCollect(const QList<TZAVCollectParam>& records);
    void SetServerAddrDebug(const QString& address) { m_debugAddress = address; }
    // Ends the uploads; later reports send nothing.
    void Release();

public slots:
    void OnStateChanged(int nTaskID, EZAVUploadStatus eState);
    void OnProgressChanged(int nTaskID, qint64 nBytesSend, qint64 nBytesTotal);

private:
    TZAVCollectImpl();

    TZAVUploadImpl* m_upload;
    QString m_url;
    int m_taskId = -1;
    QString m_debugAddress;
};
