#pragma once

#include "library/EHttpDownloadStatus.h"
#include "library/THttpDownloadInfo.h"
#include "library/THttpDownloadRequest.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>
#include <functional>

class QThread;
class THttpDownloader;
class THttpDownloadWriter;

// Downloads one file as a chain of consecutive byte ranges, each range about a second of the
// slower of the network and the disk. Received ranges are appended by a writer on the task's
// own thread, so the network and the disk work at the same time. A range is only taken from a
// 206 that answers exactly what was asked; a failed range is asked again after a pause.
class THttpDownloadTask : public QObject
{
    Q_OBJECT
public:
    // Bytes free to the caller on the file system holding a path; tests replace it.
    using TFreeSpace = std::function<qint64(const QString&)>;
    static void SetFreeSpaceProbe(TFreeSpace probe);

    THttpDownloadTask(const THttpDownloadRequest& request, const THttpDownloadInfo& info, uint id,
                      QObject* parent = nullptr);
    ~THttpDownloadTask() override;

    uint GetId() const { return m_id; }
    EHttpDownloadError GetError() const { return m_error; }
    qint64 GetSpeed() const;
    void GetRequest(THttpDownloadRequest& out) const;
    void GetInfo(THttpDownloadInfo& out) const { out = m_info; }

public slots:
    void Start();
    void Stop();

signals:
    void TaskStatusChanged(uint taskId, EHttpDownloadStatus status);
    void TaskProgress(uint taskId, qlonglong bytesDownloaded, qlonglong bytesTotal);

private slots:
    void OnDownloadFinished(QNetworkReply::NetworkError err, QString strErr, int statusCode, QByteArray data,
                            int msElapsed);
    void OnWriteFinished(bool ok, qlonglong bytesWritten, int msElapsed);
    void OnDownloadOrWriteBlockFinished();

private:
    bool RoomForTheRest() const;
    bool CheckFileAtStart();
    void RequestNextBlock();
    void StartWriter();
    void SetStatus(EHttpDownloadStatus status);
    void SetError(EHttpDownloadError error);
    // An error after which nothing more is asked or written.
    void SetFinalError(EHttpDownloadError error);
    QString CheckBlockReply(const QNetworkReply* reply);
    void RetryLater();
    bool IsTransferring() const;

    QNetworkRequest m_request;
    QString m_filePath;
    qint64 m_startOffset;
    THttpDownloadInfo m_info;
    uint m_id;
    EHttpDownloadStatus m_status = HttpDownloadIdle;
    EHttpDownloadError m_error = HttpDownloadNoError;
    THttpDownloader* m_downloader;
    QThread* m_writerThread;
    THttpDownloadWriter* m_writer = nullptr;
    qint64 m_downloaded = 0;
    qint64 m_blockSize = 0;
    QElapsedTimer m_timer;
    qint64 m_downloadSpeed = 0;
    qint64 m_writeSpeed = 0;
    qint64 m_written = 0;
    QList<QByteArray> m_queue;
    // The range in flight: asked from m_blockFirst to m_blockLast, answered up to m_blockEnd.
    qint64 m_blockFirst = 0;
    qint64 m_blockLast = -1;
    qint64 m_blockEnd = -1;
    bool m_remoteChanged = false;
    bool m_final = false;
    QTimer m_retryTimer;
    int m_retryDelayMs = 1000;
};
