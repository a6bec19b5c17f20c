#pragma once

#include "libcoretools/CoreToolsExport.h"
#include "libcoretools/EZAVUploadStatus.h"

#include <QObject>
#include <QString>

class QNetworkCookieJar;
class TZAVUploadImpl;

// Feedback and usage uploads with task ids, run on a worker thread. The creating thread must run
// an event loop: states and progress arrive there.
class CORETOOLS_EXPORT TZAVUpload : public QObject
{
    Q_OBJECT

public:
    // Of a fixed type: a caller may hand over any int, and one outside the names must be refused.
    enum TaskType : int {
        Collect = 0,
        Feedback = 1,
        None = 2,
    };

    explicit TZAVUpload(QObject* parent = nullptr);
    ~TZAVUpload() override;

    // param points to a QList<TZAVCollectParam> (Collect) or a TZAVFeedbackParam (Feedback), as
    // the caller's contract; size is not used. The id, or -2 for a null param, -3 for None or
    // when no task could be added, 8392196 for an unknown type. Nothing is sent before StartTask.
    int CreateTask(QString url, TaskType type, void* param, quint64 size);
    bool StartTask(int nID);
    bool StartTask();
    bool PauseTask(int nID);
    bool PauseTask();
    bool RemoveTask(int nID);
    bool RemoveAllTask();
    void SetCookieJar(QNetworkCookieJar* jar);
    QNetworkCookieJar* GetCookiesJar();

signals:
    void SigStateChanged(int nTaskID, EZAVUploadStatus eStatus);
    void SigProgressChanged(qint64 nBytesSend, qint64 nBytesTotal);
    void SigProgressChanged(int nTaskID, quint64 nBytesSend, quint64 nBytesTotal);

private:
    TZAVUploadImpl* m_impl;
};
