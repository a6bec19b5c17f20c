#pragma once

#include "libplayer/DownloadState.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <mutex>

class QNetworkAccessManager;
class QNetworkRequest;

namespace libplayer {

// One HTTP GET of one byte range, kept in memory, or a size probe that learns the media's total
// size. Lives on its download manager's worker thread: Start, Stop and deletion run there; the
// getters may be called from any thread once the final state is out. A ranged reply counts only
// as 206 with a Content-Range of exactly the requested range, or as 200 to a range starting at 0;
// anything else fails without its body being delivered.
class TDownloadTask : public QObject
{
    Q_OBJECT
public:
    // The largest total a size probe accepts; a size can come from any server.
    static constexpr qint64 kMaxTotalSize = qint64(64) << 30;

    TDownloadTask(QNetworkAccessManager* manager, const QString& url, const QString& savePath);
    ~TDownloadTask() override;

    // The next Start fetches bytes start ... end (inclusive).
    void SetRange(qint64 start, qint64 end);
    // The next Start only learns the total size (the request asks for bytes 0-0).
    void SetSizeProbe();

    QByteArray GetData() const;
    QString GetUrl() const { return m_url; }
    QString GetSavePath() const { return m_savePath; }
    qint64 GetTotalSize() const;
    qint64 GetRangeStart() const { return m_rangeStart; }

signals:
    void downloadStateChanged(libplayer::DownloadState state);
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);

public slots:
    void Start();
    // Cancels the request; no state is reported for it.
    void Stop();

private slots:
    void OnReadyRead();
    void OnDownloadFinished();
    void OnNetworkError(QNetworkReply::NetworkError code, QString errorString);

private:
    enum EVerdict {
        EV_Unknown,
        EV_Accepted,
        EV_Rejected,
    };

    QNetworkRequest MakeRequest() const;
    static void PrepareTls(QNetworkRequest& request);
    void JudgeRangedReply(QNetworkReply* reply);
    bool LearnTotalSize(QNetworkReply* reply);
    void ReadRepliedData();
    void ReleaseReply();
    QNetworkReply* CurrentReply() const;
    QNetworkReply* TakeReply();

    QNetworkAccessManager* m_manager = nullptr;
    const QString m_url;
    const QString m_savePath;
    QPointer<QNetworkReply> m_reply;
    qint64 m_totalSize = 0;
    qint64 m_received = 0;
    QByteArray m_buffer;
    qint64 m_rangeStart = 0;
    qint64 m_rangeEnd = 0;
    bool m_sizeProbe = false;
    EVerdict m_verdict = EV_Unknown;
    mutable std::mutex m_dataLock;
    mutable std::mutex m_replyLock;
};

} // namespace libplayer
