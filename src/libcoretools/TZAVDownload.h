#pragma once

#include "libcoretools/CoreToolsExport.h"
#include "libcoretools/EZAVDownloadStatus.h"

#include <QObject>
#include <QString>

class QNetworkCookieJar;
class TZAVDownloadImpl;

// Resumable file downloads with task ids, run on a worker thread. The creating thread must run
// an event loop: states and progress arrive there. States 2, 3, 4, 5, 10 and 11 end a task's
// entry; 9 keeps it.
class CORETOOLS_EXPORT TZAVDownload : public QObject
{
    Q_OBJECT

public:
    explicit TZAVDownload(QObject* parent = nullptr);
    ~TZAVDownload() override;

    // md5: expected digest or empty; offset: bytes already in the file. -1 without a worker.
    int CreateTask(QString url, QString savePath, QString md5, quint64 offset);
    bool StartTask(int nID);
    bool StartTask(QString url);
    bool StartTask();
    bool PauseTask(int nID);
    bool PauseTask(QString url);
    bool PauseTask();
    bool RemoveTask(int nID);
    bool RemoveTask(QString url);
    bool RemoveTask();
    // The jar goes to the downloads' access manager, which owns it.
    void SetCookieJar(QNetworkCookieJar* jar);

signals:
    void SigStateChanged(int nTaskID, EZAVDownloadStatus eState);
    void SigProgressChanged(qint64 nBytesReceived, qint64 nBytesTotal);
    void SigProgressChanged(int nTaskID, qint64 nBytesReceived, qint64 nBytesTotal);

private:
    TZAVDownloadImpl* m_impl;
};
