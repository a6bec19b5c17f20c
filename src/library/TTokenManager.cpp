/*
 * Sends login requests and reports their answers through GetTokenFinished. The public methods fill
 * in a default user or device and meet in _GetToken, which files the requester in m_pending under
 * a fresh key and posts the JSON body with that key. The answer returns through the request
 * layer's shared signal to OnRequestFinished; Answer reads it and Finish emits. A post that is
 * refused ends in Finish as well, so the entry is released the same way.
 */
#include "library/TTokenManager.h"

#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TInstanceHolder.h"
#include "app/TJsonObject.h"
#include "app/TNetworkErrorHelper.h"
#include "library/TAccountRequest.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QHostAddress>
#include <QJsonObject>
#include <QMutexLocker>
#include <QUrl>

namespace {

TInstanceHolder<TTokenManager> g_instance;

const QString kSuccessCode = QStringLiteral("00000000");

// The hash runs over the UTF-8 bytes and comes out as 32 lowercase hex digits, the form in which
// the password enters the login body.
QString PasswordDigest(const QString& password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

TTokenManager* TTokenManager::Instance()
{
    return g_instance.Get([] { return new TTokenManager(); });
}

void TTokenManager::Shutdown()
{
    g_instance.Reset();
}

TTokenManager::TTokenManager()
{
    connect(THttpRequestManager::Instance(), &THttpRequestManager::Finished, this, &TTokenManager::OnRequestFinished);
}

TTokenManager::~TTokenManager() = default;

// The default TUserInfo has an empty user name, which makes the login anonymous in _GetToken.
void TTokenManager::GetToken(QObject* requester)
{
    _GetToken(requester, TUserInfo(), TDeviceInfo(), false);
}

void TTokenManager::GetToken(QObject* requester, const TDeviceInfo& device)
{
    _GetToken(requester, TUserInfo(), device, false);
}

void TTokenManager::GetToken(QObject* requester, const TUserInfo& user)
{
    _GetToken(requester, user, TDeviceInfo(), false);
}

void TTokenManager::GetToken(QObject* requester, const TUserInfo& user, const TDeviceInfo& device)
{
    _GetToken(requester, user, device, false);
}

void TTokenManager::GetTokenForCheck(QObject* requester, const TUserInfo& user)
{
    _GetToken(requester, user, TDeviceInfo(), true);
}

void TTokenManager::_GetToken(QObject* requester, const TUserInfo& user, const TDeviceInfo& device, bool keepSession)
{
    const QString deviceId = device.GetDeviceId();
    // Neither the password nor its digest is logged.
    qDebug() << "TTokenManager::_GetToken" << user.userName << deviceId << device.firmwareNumber;
    TJsonObject body;
    body.m_jsonObject.insert(QStringLiteral("username"), user.userName);
    // Without a user name the field is the empty string, not the digest of an empty password,
    // which would still be 32 digits long.
    body.m_jsonObject.insert(QStringLiteral("password"),
                             user.userName.isEmpty() ? QString() : PasswordDigest(user.password));
    body.m_jsonObject.insert(QStringLiteral("deviceId"), deviceId);
    body.m_jsonObject.insert(QStringLiteral("brandId"), device.firmwareNumber);
    const QString url = TCommonApp::Instance()->GetLoginUrl();
    WarnOfPlainHttp(url);
    QNetworkRequest request = TAccountRequest::For(url);
    request.setAttribute(THttpRequestManager::KeepSessionTokenAttribute, keepSession);
    THttpRequestManager* http = THttpRequestManager::Instance();
    // Held as the web-shop bridge expects around token changes. The login URL is no ticket path,
    // so the send runs no nested event loop under the lock.
    QMutexLocker lock(http->GetMutex());
    // A key per call keeps two logins of the same requester apart. As a child of the manager, a
    // key left over at shutdown is deleted with it.
    QObject* key = new QObject(this);
    // Filed before the post, so the answer finds its entry. The second value records whether a
    // requester was given, since the QPointer alone reads null both for none and for one deleted
    // meanwhile.
    m_pending.insert(key, {requester, requester != nullptr, keepSession});
    if (!http->Post(key, request, body.ToJson(), true))
        TAccountRequest::AnswerLater(key, [this, key] { Finish(key, tr("System busy")); });
}

void TTokenManager::WarnOfPlainHttp(const QString& url)
{
    const QUrl parsed(url);
    // QHostAddress parses numeric addresses only and looks nothing up: a host name gives a null
    // address, so localhost is compared by name.
    const QHostAddress host(parsed.host());
    const bool loopback = parsed.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback());
    if (m_warnedPlainHttp || parsed.scheme() != QLatin1String("http") || loopback)
        return;
    m_warnedPlainHttp = true;
    qWarning() << "TTokenManager::_GetToken"
               << "the login goes over plain http to" << parsed.host();
}

void TTokenManager::OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error,
                                      QString errorString, int statusCode, QByteArray data)
{
    Q_UNUSED(error);
    Q_UNUSED(errorString);
    // The signal carries the answers to other classes' requests too; only a key from _GetToken is
    // found here.
    if (!m_pending.contains(requester))
        return;
    if (url.contains(TCommonApp::Instance()->GetLoginUrl()))
        Answer(requester, data, statusCode);
    else
        Take(requester); // answered for another URL: dropped without a signal
}

void TTokenManager::Answer(QObject* key, const QByteArray& data, int statusCode)
{
    TJsonObject answer;
    if (statusCode != 200)
        return Finish(key, tr("System busy"));
    if (!answer.FromJson(data))
        return Finish(key, tr("Invalid Response"));
    // A resultCode that is missing or not a JSON string reads as empty and so counts as a failure.
    const QString code = answer.m_jsonObject.value(QStringLiteral("resultCode")).toString();
    const QString resultMsg = code == kSuccessCode ? QStringLiteral("success")
                                                   : TNetworkErrorHelper::Instance()->GetErrorMessage(
                                                       TNetworkErrorHelper::LoginCategory(), code);
    const QJsonObject fields = answer.m_jsonObject.value(QStringLiteral("data")).toObject();
    const QString token = fields.value(QStringLiteral("token")).toString();
    // Read before Finish, which removes the entry.
    const bool keepSession = m_pending.value(key).keepSession;
    // Stored whatever the result code, as the service hands it out; a check's login never is.
    if (!token.isEmpty() && !keepSession)
        THttpRequestManager::Instance()->SetToken(token.toLocal8Bit());
    // A missing data object gives empty strings here, so a "success" may come without token or
    // user id; receivers have to test for that.
    Finish(key, resultMsg, keepSession ? QString() : token, fields.value(QStringLiteral("loginStatus")).toString(),
           fields.value(QStringLiteral("userId")).toString());
}

void TTokenManager::Finish(QObject* key, const QString& resultMsg, const QString& token, const QString& loginStatus,
                           const QString& userId)
{
    if (!m_pending.contains(key))
        return;
    const bool named = m_pending.value(key).named;
    // The entry goes before the signal, so a slot that starts another login or asks PendingCount
    // no longer meets this one.
    QObject* requester = Take(key);
    // A requester that is gone waits for nothing, and another object may live at its address now.
    if (named && !requester)
        return;
    emit GetTokenFinished(requester, resultMsg, token, loginStatus, userId);
}

QObject* TTokenManager::Take(QObject* key)
{
    QObject* requester = m_pending.take(key).requester;
    // Deleted later because the key may be an argument of the signal now being delivered.
    key->deleteLater();
    return requester;
}
