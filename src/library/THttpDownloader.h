#pragma once

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <functional>

// Sends one GET at a time on an access manager of its own, so no token, ticket or cookie of
// the maker's services goes with a file. Redirects are followed by hand, at most five per
// request; a redirect it does not follow is a failed request. A check of the reply's headers,
// when set, can refuse a reply before its body is read.
class THttpDownloader : public QObject
{
    Q_OBJECT
public:
    // An empty text accepts the reply; any other text refuses it with that reason.
    using TReplyCheck = std::function<QString(const QNetworkReply*)>;

    explicit THttpDownloader(QObject* parent = nullptr);
    ~THttpDownloader() override;

    void SetRequest(const QNetworkRequest& request) { m_request = request; }
    void SetReplyCheck(TReplyCheck check) { m_check = std::move(check); }
    void Start();
    bool IsBusy() const { return m_reply != nullptr; }
    void Abort();
    // Time of the last request from its Start to its end, redirects included.
    qint64 GetElapsedNs() const { return m_elapsedNs; }

signals:
    void DownloadFinished(QNetworkReply::NetworkError err, QString strErr, int statusCode, QByteArray data,
                          int msElapsed);

private slots:
    void OnMetaData();
    void OnFinished();

private:
    void Send();
    bool FollowRedirect(QNetworkReply* reply, int statusCode, QNetworkReply::NetworkError* err, QString* strErr);

    QNetworkRequest m_request;
    QNetworkAccessManager m_manager;
    QNetworkReply* m_reply = nullptr;
    QElapsedTimer m_timer;
    qint64 m_elapsedNs = 0;
    int m_redirectCount = 0;
    TReplyCheck m_check;
    QString m_refusal;
};
