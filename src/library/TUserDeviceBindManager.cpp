/*
 * Checks whether a device is bound to an account, and binds it. A check takes two steps under one
 * key: TTokenManager logs the account in, OnGetTokenFinished takes the user id from that answer
 * and sends the relation query, and AnswerCheck reads the reply. A bind is a single post, read by
 * AnswerBind. Both end in a Finish method that removes the entry, releases the key and emits. The
 * incoming signals also carry other classes' answers, so it is the key's presence in m_checks or
 * m_binds that selects our own.
 */
#include "library/TUserDeviceBindManager.h"

#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TInstanceHolder.h"
#include "app/TJsonObject.h"
#include "library/TAccountRequest.h"
#include "library/TTokenManager.h"

#include <QDebug>

namespace {

TInstanceHolder<TUserDeviceBindManager> g_instance;

// A status of 503 gives "Error 503"; the callers pass 0 when the request could not be sent at all,
// which gives "Error 0".
QString ErrorText(int statusCode)
{
    return TUserDeviceBindManager::tr("Error %1").arg(statusCode);
}

} // namespace

TUserDeviceBindManager* TUserDeviceBindManager::Instance()
{
    return g_instance.Get([] { return new TUserDeviceBindManager(); });
}

void TUserDeviceBindManager::Shutdown()
{
    g_instance.Reset();
}

TUserDeviceBindManager::TUserDeviceBindManager()
{
    connect(TTokenManager::Instance(), &TTokenManager::GetTokenFinished, this,
            &TUserDeviceBindManager::OnGetTokenFinished);
    connect(THttpRequestManager::Instance(), &THttpRequestManager::Finished, this,
            &TUserDeviceBindManager::OnRequestFinished);
}

TUserDeviceBindManager::~TUserDeviceBindManager() = default;

// The key, not the caller's requester, is handed to the login, so two checks by one requester do
// not mix. It is filed first, so that OnGetTokenFinished can find it.
void TUserDeviceBindManager::CheckUserDeviceBind(QObject* requester, const TUserInfo& user, const QString& deviceId)
{
    QObject* key = new QObject(this);
    m_checks.insert(key, {requester, user, deviceId});
    TTokenManager::Instance()->GetTokenForCheck(key, user);
}

void TUserDeviceBindManager::OnGetTokenFinished(QObject* requester, QString resultMsg, QString token,
                                                QString loginStatus, QString userId)
{
    Q_UNUSED(token);
    Q_UNUSED(loginStatus);
    const auto it = m_checks.find(requester);
    if (it == m_checks.end())
        return;
    // Any other text is the login's own error message and goes to the requester unchanged; the
    // relation query is then never sent.
    if (resultMsg.compare(QLatin1String("success"), Qt::CaseInsensitive) != 0)
        return FinishCheck(requester, resultMsg);
    // The relation query identifies the account by this id, so a login without one cannot go on.
    if (userId.isEmpty())
        return FinishCheck(requester, tr("Server exception"));
    // Kept in the entry because AnswerCheck does not read the id from the relation reply but hands
    // this one back.
    it->user.userId = userId;
    const QString url = TAccountRequest::WithQuery(TCommonApp::Instance()->GetRelationsCheckUrl(),
                                                   {{QStringLiteral("systemId"), TCommonApp::Instance()->GetSystemId()},
                                                    {QStringLiteral("userAccount"), userId},
                                                    {QStringLiteral("deviceId"), it->deviceId}});
    // The same key serves the second request, so the entry made in CheckUserDeviceBind stays valid
    // for both steps.
    if (!THttpRequestManager::Instance()->Get(requester, TAccountRequest::For(url)))
        TAccountRequest::AnswerLater(requester, [this, requester] { FinishCheck(requester, ErrorText(0)); });
}

// No login goes first: userAccount is sent as the caller gives it.
void TUserDeviceBindManager::BindUserDevice(QObject* requester, const QString& userAccount, const QString& deviceId)
{
    QObject* key = new QObject(this);
    m_binds.insert(key, requester);
    TJsonObject body;
    body.m_jsonObject.insert(QStringLiteral("userAccount"), userAccount);
    body.m_jsonObject.insert(QStringLiteral("deviceId"), deviceId);
    body.m_jsonObject.insert(QStringLiteral("systemId"), TCommonApp::Instance()->GetSystemId());
    const QNetworkRequest request = TAccountRequest::For(TCommonApp::Instance()->GetBindDeviceUrl());
    if (!THttpRequestManager::Instance()->Post(key, request, body.ToJson(), true))
        TAccountRequest::AnswerLater(key, [this, key] { FinishBind(key, ErrorText(0)); });
}

void TUserDeviceBindManager::OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error,
                                               QString errorString, int statusCode, QByteArray data)
{
    Q_UNUSED(error);
    Q_UNUSED(errorString);
    const TCommonApp* store = TCommonApp::Instance();
    // The check first: the bind URL is a prefix of the check URL.
    if (url.contains(store->GetRelationsCheckUrl())) {
        if (m_checks.contains(requester))
            AnswerCheck(requester, statusCode, data);
    } else if (url.contains(store->GetBindDeviceUrl())) {
        if (m_binds.contains(requester))
            AnswerBind(requester, statusCode, data);
    }
}

void TUserDeviceBindManager::AnswerCheck(QObject* key, int statusCode, const QByteArray& data)
{
    TJsonObject answer;
    if (statusCode != 200)
        return FinishCheck(key, ErrorText(statusCode));
    if (!answer.FromJson(data))
        return FinishCheck(key, tr("Invalid Response"));
    const QString resultMsg = answer.m_jsonObject.value(QStringLiteral("resultMsg")).toString();
    const QString result = answer.m_jsonObject.value(QStringLiteral("data")).toString();
    qDebug() << "TUserDeviceBindManager::OnRequestFinished"
             << "check user device bind result" << resultMsg << result;
    // value() returns a copy that lives until the call ends, so the user id stays readable after
    // FinishCheck has removed the entry.
    FinishCheck(key, resultMsg, result, m_checks.value(key).user.userId);
}

// The server's resultMsg is the whole result; transport and parse errors reach the requester in
// the same string.
void TUserDeviceBindManager::AnswerBind(QObject* key, int statusCode, const QByteArray& data)
{
    TJsonObject answer;
    if (statusCode != 200)
        return FinishBind(key, ErrorText(statusCode));
    if (!answer.FromJson(data))
        return FinishBind(key, tr("Invalid Response"));
    const QString result = answer.m_jsonObject.value(QStringLiteral("resultMsg")).toString();
    qDebug() << "TUserDeviceBindManager::OnRequestFinished"
             << "bind user device result" << result;
    FinishBind(key, result);
}

void TUserDeviceBindManager::FinishCheck(QObject* key, const QString& resultMsg, const QString& result,
                                         const QString& userId)
{
    // A key already finished is ignored, so one check cannot be announced twice.
    if (!m_checks.contains(key))
        return;
    // Taken out before the signal, so a slot may start a new check at once and PendingCount no
    // longer includes this one.
    QObject* requester = m_checks.take(key).requester;
    key->deleteLater();
    emit CheckUserDeviceBindFinished(requester, resultMsg, result, userId);
}

void TUserDeviceBindManager::FinishBind(QObject* key, const QString& result)
{
    if (!m_binds.contains(key))
        return;
    QObject* requester = m_binds.take(key);
    // The key may still be in use by the signal that led here, hence the deferred deletion.
    key->deleteLater();
    emit BindUserDeviceFinished(requester, result);
}
