#pragma once

#include "device/TDeviceInfo.h"
#include "library/TUserInfo.h"

#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

// The login request of the user service: anonymous or account, with or without the ready pen.
// A successful answer's token becomes the session token of the request layer. Each call gets a
// request key of its own and exactly one GetTokenFinished. GUI thread only.
class TTokenManager : public QObject
{
    Q_OBJECT
public:
    static TTokenManager* Instance();
    static void Shutdown();
    ~TTokenManager() override;

    void GetToken(QObject* requester);
    void GetToken(QObject* requester, const TDeviceInfo& device);
    void GetToken(QObject* requester, const TUserInfo& user);
    void GetToken(QObject* requester, const TUserInfo& user, const TDeviceInfo& device);
    // A login only to learn the account's user id: the session token stays as it is, and the
    // answer carries no token.
    void GetTokenForCheck(QObject* requester, const TUserInfo& user);
    int PendingCount() const { return m_pending.size(); }

signals:
    void GetTokenFinished(QObject* requester, QString resultMsg, QString token, QString loginStatus, QString userId);

public slots:
    void OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error, QString errorString,
                           int statusCode, QByteArray data);

private:
    struct TPending {
        QPointer<QObject> requester; // an identity only, never called
        bool named = false;          // a requester was given (it may be gone by the answer)
        bool keepSession = false;
    };

    TTokenManager();
    void _GetToken(QObject* requester, const TUserInfo& user, const TDeviceInfo& device, bool keepSession);
    void Answer(QObject* key, const QByteArray& data, int statusCode);
    void Finish(QObject* key, const QString& resultMsg, const QString& token = QString(),
                const QString& loginStatus = QString(), const QString& userId = QString());
    // Removes the entry and releases its key; returns its requester.
    QObject* Take(QObject* key);
    void WarnOfPlainHttp(const QString& url);

    QMap<QObject*, TPending> m_pending;
    bool m_warnedPlainHttp = false;
};
