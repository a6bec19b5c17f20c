#pragma once

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class QHttpMultiPart;
class QNetworkAccessManager;
class TJsonArray;
class TJsonObject;

// The process-wide HTTP client for the maker's two API servers. Requests under the own
// server's base address carry the user token ("token"); requests to the protected paths of
// the open server carry a fresh ticket ("ticket", "systemId", "aud") fetched from the ticket
// service with a signed request before they go out. A URL gets credentials only when its
// scheme, host and port equal the base address's and its path lies below the base path.
// Every accepted request ends in exactly one Finished signal with the requester it was sent
// for; receivers compare it with themselves. GUI thread only.
class THttpRequestManager : public QObject
{
    Q_OBJECT
public:
    // A request with this attribute set to true never changes the session token: a "token"
    // header of its reply is not taken (a check's throw-away login sends it).
    static constexpr QNetworkRequest::Attribute KeepSessionTokenAttribute = static_cast<QNetworkRequest::Attribute>(
        QNetworkRequest::User + 1);

    static THttpRequestManager* Instance();
    // Aborts what is still pending and deletes the manager; run before the application object goes.
    static void Shutdown();
    ~THttpRequestManager() override;

    // Each returns false when nothing was sent (no requester, no ticket to be had, no reply).
    bool Get(QObject* requester, QNetworkRequest request);
    bool Get(QObject* requester, const QString& url);
    bool Head(QObject* requester, QNetworkRequest request);
    bool Head(QObject* requester, const QString& url);
    bool Post(QObject* requester, QNetworkRequest request, const QByteArray& body, bool isJson);
    // The caller keeps parts alive until the reply has finished.
    bool Post(QObject* requester, QNetworkRequest request, QHttpMultiPart* parts);
    bool Post(QObject* requester, const QString& url, QHttpMultiPart* parts);
    // Records are not const: their ToJson writes their fields into the held JSON value.
    bool Post(QObject* requester, const QString& url, TJsonObject& record);
    bool Post(QObject* requester, const QString& url, TJsonArray& record);
    bool Put(QObject* requester, QNetworkRequest request, const QByteArray& body, bool isJson);
    bool Put(QObject* requester, const QString& url, TJsonObject& record);

    QByteArray GetToken() const { return m_token; }
    // The current token becomes the previous one.
    void SetToken(const QByteArray& token);
    void RestoreToken() { m_token = m_previousToken; }
    // For callers' token handling; the manager never locks it. Never hold it across a send:
    // a send to a protected open-server path waits for its ticket in a nested event loop, in
    // which another caller on this same thread may lock it again and deadlock.
    QMutex* GetMutex() { return &m_mutex; }

signals:
    void Finished(QObject* requester, QString url, QNetworkReply::NetworkError error, QString errorString,
                  int statusCode, QByteArray data);

public slots:
    void OnFinished(QNetworkReply* reply);

private:
    enum class EVerb { Get, Head, Post, Put };
    struct TSend {
        EVerb verb;
        const char* name;
        QByteArray contentType;
        QByteArray body;
        QHttpMultiPart* parts = nullptr;
    };

    THttpRequestManager();
    bool Send(QObject* requester, QNetworkRequest request, const TSend& send);
    QNetworkReply* Dispatch(const QNetworkRequest& request, const TSend& send);
    bool AddTokenOrTicket(QNetworkRequest& request);
    bool GetTicketSubject(const QString& url, QString& subject);
    bool GetTicket(const QString& subject, QByteArray& ticket);
    QNetworkReply* PostTicketRequest(const QNetworkRequest& request, const QByteArray& body);
    bool SignTicketRequest(const QString& systemId, const QString& signTime, QString& signature);
    bool ReadTicketReply(const QByteArray& body, QByteArray& ticket);
    void TakeToken(QNetworkReply* reply);

    QMutex m_mutex;
    QNetworkAccessManager* m_manager = nullptr;
    // Requesters are watched: a reply for one that is gone carries a null requester.
    QMap<QNetworkReply*, QPair<QPointer<QObject>, QString>> m_pending;
    QByteArray m_token;
    QByteArray m_previousToken;
    QNetworkAccessManager* m_ticketManager = nullptr;
};
