#pragma once

#include "library/THttpDownloadInfo.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

class QNetworkReply;

// Learns a remote file's final URL, length and range support: a HEAD, and a probe of its
// first byte when the HEAD names no length. One fetch at a time; each fetch that reaches an
// answer ends with one GetHttpDownloadInfoDone.
class THttpDownloadInfoFetcher : public QObject
{
    Q_OBJECT
public:
    THttpDownloadInfoFetcher() = default;

    void Fetch(const QString& url);

signals:
    void GetHttpDownloadInfoDone(bool ok, THttpDownloadInfo info);

private slots:
    void OnHeadFinished();
    void OnGetFinished();
    void OnProbeMetaData();

private:
    void SendHead(const QUrl& url);
    void SendRangeProbe(const QUrl& url);
    QNetworkReply* TakeReply(int* status);
    // Follows a 301 or 302 with the same kind of request; false ends the fetch.
    bool Redirect(QNetworkReply* reply, const char* where, bool probe);
    void Done(bool ok);

    QNetworkAccessManager m_manager;
    QNetworkReply* m_reply = nullptr;
    int m_redirectCount = 0;
    THttpDownloadInfo m_info;
    // The probe's 206 headers arrived: its body is not wanted, the reply is ended.
    bool m_probeAnswered = false;
};
