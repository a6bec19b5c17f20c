#pragma once

#include "libcoretools/EZAVFeedbackStatus.h"
#include "libcoretools/EZAVUploadStatus.h"
#include "libcoretools/TZAVFeedbackParam.h"
#include "libcoretools/TZAVUploadFile.h"

#include <QList>
#include <QObject>

class TZAVUploadImpl;

// Checks a feedback report and sends it as one upload. Each picture is read once, at the check:
// the upload carries exactly the bytes that passed it.
class TZAVFeedbackImpl : public QObject
{
    Q_OBJECT

public:
    explicit TZAVFeedbackImpl(QObject* parent = nullptr);
    ~TZAVFeedbackImpl() override;

    EZAVFeedbackStatus ReportFeedback(const TZAVFeedbackParam& param);
    void SetServerAddrDebug(const QString& address) { m_debugAddress = address; }

    // The first failure of the check, or 0 with the pictures read.
    static EZAVFeedbackStatus Check(const TZAVFeedbackParam& param, QList<TZAVUploadFile>& files);
    // The pictures that can be read under the same rule; the others are skipped and logged.
    static QList<TZAVUploadFile> ReadFiles(const QStringList& paths);

signals:
    void SigStateChanged(int nTaskID, EZAVUploadStatus eStatus);
    void SigProgressChanged(qint64 nBytesSend, qint64 nBytesTotal);

private:
    TZAVUploadImpl* m_upload;
    QString m_url;
    int m_taskId = -1;
    QString m_debugAddress;
};
