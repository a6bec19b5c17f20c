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
// when set, can refuse a reply before its body is read. A body is read as it comes and held
// only up to a cap: a reply that sends more is a failed request, so a server that never ends
// its body cannot fill the memory.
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
    // Most body bytes taken from a reply that is not a redirect; 0 leaves it at kDefaultMaxBody.
    void SetMaxBody(qint64 bytes) { m_maxBody = bytes; }
    static constexpr qint64 kDefaultMaxBody = 20971520;
    // A redirect's body is not wanted; past this many bytes the redirect is refused.
    static constexpr qint64 kMaxRedirectBody = 65536;
    void Start();
    bool IsBusy() const { return m_reply != nullptr; }
    void Abort();
    // A finished body handed back once its bytes are no longer needed: the next body is read
    // into its memory instead of fresh pages.
    void RecycleBody(QByteArray body);
    void DropSpareBody() { m_spareBody = QByteArray(); }
    // Time of the last request from its Start to its end, redirects included.
    qint64 GetElapsedNs() const { return m_elapsedNs; }

signals:
    void DownloadFinished(QNetworkReply::NetworkError err, QString strErr, int statusCode, QByteArray data,
                          int msElapsed);

private slots:
    void OnMetaData();
    void OnReadyRead();
    void OnFinished();

private:
    void Send();
    void Refuse(QNetworkReply* reply, const QString& reason);
    // Takes what the reply holds into the body, or refuses the reply past the cap.
    void TakeBody(QNetworkReply* reply);
    qint64 MaxBody() const { return m_maxBody > 0 ? m_maxBody : kDefaultMaxBody; }
    bool FollowRedirect(QNetworkReply* reply, int statusCode, QNetworkReply::NetworkError* err, QString* strErr);

    QNetworkRequest m_request;
    QNetworkAccessManager m_manager;
    QNetworkReply* m_reply = nullptr;
    QElapsedTimer m_timer;
    qint64 m_elapsedNs = 0;
    int m_redirectCount = 0;
    TReplyCheck m_check;
    QString m_refusal;
    qint64 m_maxBody = 0;
    qint64 m_bodyBytes = 0;
    QByteArray m_body;
    QByteArray m_spareBody;
};
