#pragma once

#include "libcoretools/EZAVUploadStatus.h"

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <atomic>

class QNetworkAccessManager;
class QNetworkRequest;

// One upload: one request per start, sent through the manager's access manager on its worker
// thread. Reports 7 (or 6 when nothing could be sent), then 2, 3 or 10. A task started once
// stays started: a later start reports 7 again and sends nothing.
class TZAVUploadTask : public QObject
{
    Q_OBJECT

public:
    explicit TZAVUploadTask(const QString& url, QObject* parent = nullptr);
    ~TZAVUploadTask() override;

    void SetAccessManager(QNetworkAccessManager* manager) { m_manager = manager; }
    bool IsStarted() const { return m_started.load(); }
    // From any thread: the task sends nothing more and reports nothing.
    void End() { m_ended.store(true); }

public slots:
    void StartTask();
    void PauseTask();
    void StopTask();
    void OnUploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void OnFinished();
    void OnError(QNetworkReply::NetworkError code);

signals:
    void SigStateChanged(EZAVUploadStatus eState);
    void SigProgressChanged(quint64 nBytesSend, quint64 nBytesTotal);

protected:
    // Sends the task's request; null when nothing was sent.
    virtual QNetworkReply* Send(QNetworkAccessManager& manager, QNetworkRequest& request) = 0;
    // The state of an answer that carries no network error: 3 or 10.
    virtual EZAVUploadStatus Judge(QNetworkReply& reply) = 0;
    virtual const char* ErrorLine() const = 0;

private:
    void Report(EZAVUploadStatus state);
    void ReleaseReply();

    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    QString m_url;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_ended{false};
};
