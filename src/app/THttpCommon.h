#pragma once

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>

class QNetworkReply;

// The process-wide access manager of the preview requests, with its own cookie jar (a
// TNetworkCookieJar that the media downloads share) and no token or ticket. "https" requests
// verify the peer against the platform's authorities, the configured extra CA file and
// "zav.crt" beside the program. Replies are children of the access manager. GUI thread only.
class THttpCommon : public QObject
{
    Q_OBJECT
public:
    static THttpCommon* Instance();
    static void Shutdown();

    QNetworkReply* Get(QNetworkRequest request);
    // The object as indented JSON, sent as "application/octet-stream".
    QNetworkReply* Post(QNetworkRequest request, const QJsonObject& body);
    // An empty form body.
    QNetworkReply* PostForm(QNetworkRequest request);
    QNetworkAccessManager* GetNetworkAccessManager() { return &m_manager; }
    // Lets another access manager (on another thread too) use this cookie jar; the jar stays
    // owned here, on this thread.
    void ShareCookieJar(QNetworkAccessManager* other);

private:
    THttpCommon();
    static void PrepareTls(QNetworkRequest& request);

    QNetworkAccessManager m_manager;
};
