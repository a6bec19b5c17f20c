#pragma once

#include "library/TUserInfo.h"

#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>

// Whether the pen is bound to the account (BINDED), to none (UNBIND) or to another (REJECT), and
// the binding itself, on the open server. A check first logs the account in to learn its user
// id; that login never changes the session token. Every check and bind keeps a context of its own
// under its request key. GUI thread only.
class TUserDeviceBindManager : public QObject
{
    Q_OBJECT
public:
    static TUserDeviceBindManager* Instance();
    static void Shutdown();
    ~TUserDeviceBindManager() override;

    void CheckUserDeviceBind(QObject* requester, const TUserInfo& user, const QString& deviceId);
    void BindUserDevice(QObject* requester, const QString& userAccount, const QString& deviceId);
    int PendingCount() const { return m_checks.size() + m_binds.size(); }

signals:
    void CheckUserDeviceBindFinished(QObject* requester, QString resultMsg, QString result, QString userId);
    void BindUserDeviceFinished(QObject* requester, QString result);

public slots:
    void OnGetTokenFinished(QObject* requester, QString resultMsg, QString token, QString loginStatus, QString userId);
    void OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error, QString errorString,
                           int statusCode, QByteArray data);

private:
    struct TCheck {
        QObject* requester = nullptr; // an identity only, never called
        TUserInfo user;
        QString deviceId;
    };

    TUserDeviceBindManager();
    void AnswerCheck(QObject* key, int statusCode, const QByteArray& data);
    void AnswerBind(QObject* key, int statusCode, const QByteArray& data);
    void FinishCheck(QObject* key, const QString& resultMsg, const QString& result = QString(),
                     const QString& userId = QString());
    void FinishBind(QObject* key, const QString& result);

    QMap<QObject*, TCheck> m_checks;
    QMap<QObject*, QObject*> m_binds; // key -> requester
};
