#pragma once

#include "libcoretools/CoreToolsExport.h"
#include "libcoretools/EZAVFeedbackStatus.h"
#include "libcoretools/EZAVUploadStatus.h"
#include "libcoretools/TZAVFeedbackParam.h"

#include <QObject>
#include <QString>

class TZAVFeedbackImpl;

// Sends a feedback report with pictures. ReportFeedback checks it at once; the upload's end
// arrives by SigStateChanged (10 accepted; 2, 3 or 6 failed) on the thread of the first
// Instance call, which must run an event loop. After Release a report sends nothing and
// answers -1.
class CORETOOLS_EXPORT TZAVFeedback : public QObject
{
    Q_OBJECT

public:
    static TZAVFeedback& Instance();

    EZAVFeedbackStatus ReportFeedback(TZAVFeedbackParam param);
    void Release();
    void SetServerAddrDebug(QString address);

signals:
    void SigStateChanged(int nTaskID, EZAVUploadStatus eState);
    void SigProgressChanged(qint64 nBytesSend, qint64 nBytesTotal);

private:
    TZAVFeedback();
    ~TZAVFeedback() override;

    TZAVFeedbackImpl* m_impl;
};
