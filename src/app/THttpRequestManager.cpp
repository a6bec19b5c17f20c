/*
 * Sends HTTP requests for callers and reports results through the Finished signal. The public
 * verbs fill a TSend and meet in Send, which adds credentials according to the target server,
 * dispatches the request and records the reply in m_pending, where OnFinished looks it up. A send
 * that needs a ticket first waits in a nested event loop, so other slots, OnFinished among them,
 * can run before it returns. Both directions share m_token: requests carry it out and replies can
 * replace it.
 */
#include "app/THttpRequestManager.h"

#include "platform/qt/TReplyLimit.h"

#include "app/TCommonApp.h"
#include "app/TDecryptUtils.h"
#include "app/TFetchTicketRequestData.h"
#include "app/TFetchTicketResponseData.h"
#include "app/TInstanceHolder.h"
#include "app/TJsonArray.h"
#include "app/TJsonObject.h"
#include "app/TSecretFile.h"
#include "app/TServerBase.h"
#include "app/TSslSettings.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QTimer>

namespace {

TInstanceHolder<THttpRequestManager> g_instance;

constexpr int kTicketTimeoutMs = 10000;
const QByteArray kFormType = QByteArrayLiteral("application/x-www-form-urlencoded");
const QByteArray kJsonType = QByteArrayLiteral("application/json");

// Tests shorten the wait for a silent ticket service.
int TicketTimeoutMs()
{
    // An unset, non-numeric, zero or negative value falls back to the default, so the wait is
    // always a positive time.
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("TAVELO_TEST_TICKET_TIMEOUT_MS", &ok);
    return ok && value > 0 ? value : kTicketTimeoutMs;
}

// Year, month, day, hour, minute and second as decimal numbers without separators or leading zeros.
QString SignTime(const QDateTime& now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    QString text;
    // For example, 5 March 2024 at 07:08:09 becomes "202435789".
    for (int part : {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()})
        text += QString::number(part);
    return text;
}

QNetworkRequest RequestFor(const QString& url)
{
    return QNetworkRequest(QUrl(url, QUrl::TolerantMode));
}

} // namespace

THttpRequestManager* THttpRequestManager::Instance()
{
    // The lambda is written inside a member because the constructor is private and the holder
    // could not call it.
    return g_instance.Get([] { return new THttpRequestManager(); });
}

void THttpRequestManager::Shutdown()
{
    // A later call of Instance would make a new manager, with no token and nothing pending.
    g_instance.Reset();
}

THttpRequestManager::THttpRequestManager()
    : m_manager(new QNetworkAccessManager()), m_ticketManager(new QNetworkAccessManager())
{
    // Only m_manager reports to OnFinished; ticket replies are awaited and deleted by the ticket
    // methods themselves.
    connect(m_manager, &QNetworkAccessManager::finished, this, &THttpRequestManager::OnFinished);
}

THttpRequestManager::~THttpRequestManager()
{
    // The order matters: abort emits finished at once, and with the connection still in place
    // OnFinished would run on a half-destroyed manager. Requests aborted here therefore end
    // without a Finished signal.
    disconnect(m_manager, &QNetworkAccessManager::finished, this, &THttpRequestManager::OnFinished);
    const QList<QNetworkReply*> pending = m_pending.keys();
    m_pending.clear();
    for (QNetworkReply* reply : pending)
        reply->abort();
    delete m_manager;
    delete m_ticketManager;
}

bool THttpRequestManager::Get(QObject* requester, QNetworkRequest request)
{
    return Send(requester, std::move(request), {EVerb::Get, "THttpRequestManager::Get", kFormType, {}});
}

bool THttpRequestManager::Get(QObject* requester, const QString& url)
{
    return Get(requester, RequestFor(url));
}

bool THttpRequestManager::Head(QObject* requester, QNetworkRequest request)
{
    // The empty content type tells Send to leave that header of the request as the caller set it.
    return Send(requester, std::move(request), {EVerb::Head, "THttpRequestManager::Head", {}, {}});
}

bool THttpRequestManager::Head(QObject* requester, const QString& url)
{
    return Head(requester, RequestFor(url));
}

bool THttpRequestManager::Post(QObject* requester, QNetworkRequest request, const QByteArray& body, bool isJson)
{
    return Send(requester, std::move(request),
                {EVerb::Post, "THttpRequestManager::Post", isJson ? kJsonType : kFormType, body});
}

bool THttpRequestManager::Post(QObject* requester, QNetworkRequest request, QHttpMultiPart* parts)
{
    if (!parts)
        return false;
    // No content type is given because Qt writes the multipart header itself, including the
    // boundary that separates the parts.
    return Send(requester, std::move(request), {EVerb::Post, "THttpRequestManager::Post", {}, {}, parts});
}

bool THttpRequestManager::Post(QObject* requester, const QString& url, QHttpMultiPart* parts)
{
    return Post(requester, RequestFor(url), parts);
}

bool THttpRequestManager::Post(QObject* requester, const QString& url, TJsonObject& record)
{
    return Post(requester, RequestFor(url), record.ToJson(), true);
}

bool THttpRequestManager::Post(QObject* requester, const QString& url, TJsonArray& record)
{
    return Post(requester, RequestFor(url), record.ToJson(), true);
}

bool THttpRequestManager::Put(QObject* requester, QNetworkRequest request, const QByteArray& body, bool isJson)
{
    return Send(requester, std::move(request),
                {EVerb::Put, "THttpRequestManager::Put", isJson ? kJsonType : kFormType, body});
}

bool THttpRequestManager::Put(QObject* requester, const QString& url, TJsonObject& record)
{
    return Put(requester, RequestFor(url), record.ToJson(), true);
}

void THttpRequestManager::SetToken(const QByteArray& token)
{
    // Only one step back is kept: after setting A, B and C in turn, RestoreToken returns to B and
    // A is gone.
    m_previousToken = m_token;
    m_token = token;
}

// The one path by which all verbs go out. True means that the reply is recorded in m_pending;
// false means that nothing was dispatched, and no Finished signal follows.
bool THttpRequestManager::Send(QObject* requester, QNetworkRequest request, const TSend& send)
{
    if (!requester)
        return false;
    qDebug() << send.name << request.url().toString();
    if (!TCommonApp::IsAbsoluteWebAddress(request.url())) {
        qWarning() << send.name << "not sent: no absolute http(s) address (see server.ini [url])"
                   << request.url().toString();
        return false;
    }
    // Watched from before the ticket wait, since the requester can be deleted while the nested
    // event loop runs.
    QPointer<QObject> watched(requester);
    if (!AddTokenOrTicket(request))
        return false;
    if (!send.contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, send.contentType);
    // Headers and TLS settings must be complete by now, because the network manager works on its
    // own copy of the request after the dispatch.
    TSslSettings::Apply(request);
    QNetworkReply* reply = Dispatch(request, send);
    if (!reply)
        return false;
    TReplyLimit::Watch(reply);
    // The URL is stored as requested, so after a redirect receivers still get the address they
    // asked for.
    m_pending.insert(reply, qMakePair(watched, request.url().toString()));
    return true;
}

QNetworkReply* THttpRequestManager::Dispatch(const QNetworkRequest& request, const TSend& send)
{
    switch (send.verb) {
    case EVerb::Get:
        return m_manager->get(request);
    case EVerb::Head:
        return m_manager->head(request);
    case EVerb::Post:
        // Multipart data takes precedence over the plain body, which is empty in that case.
        return send.parts ? m_manager->post(request, send.parts) : m_manager->post(request, send.body);
    case EVerb::Put:
        return m_manager->put(request, send.body);
    }
    return nullptr;
}

// Returns false only when a required ticket could not be had. The open server is tested first, so
// an address under both bases gets ticket treatment and never the user token. Addresses under
// neither base pass unchanged.
bool THttpRequestManager::AddTokenOrTicket(QNetworkRequest& request)
{
    TCommonApp* store = TCommonApp::Instance();
    const QUrl url = request.url();
    if (TServerBase::Contains(store->GetOpenServer(), url)) {
        QString subject;
        if (!GetTicketSubject(url.toString(), subject)) {
            qDebug() << "Requesting Open Server Url,No Need Ticket";
            return true;
        }
        qDebug() << "Requesting Open Server Url,Get Ticket";
        QByteArray ticket;
        if (!GetTicket(subject, ticket))
            return false;
        const QByteArray systemId = store->GetSystemId().toLatin1();
        request.setRawHeader("ticket", ticket);
        request.setRawHeader("systemId", systemId);
        request.setRawHeader("aud", systemId);
        return true;
    }
    if (TServerBase::Contains(store->GetTaveloServer(), url)) {
        qDebug() << "Requesting Tavelo Server,Add Token";
        // Before a token has been set, the request still goes out, just without the header.
        if (!m_token.isEmpty())
            request.setRawHeader("token", m_token);
    }
    return true;
}

// Containment, not equality: longer paths and queries of a protected service need a ticket too.
bool THttpRequestManager::GetTicketSubject(const QString& url, QString& subject)
{
    using TGetter = QString (TCommonApp::*)() const;
    // Getters are stored rather than their results, so the addresses are asked from the
    // application object at each check.
    static const TGetter kDeviceManager[] = {
        &TCommonApp::GetBrandInfoUrl,        &TCommonApp::GetRelationsCheckUrl,     &TCommonApp::GetBindDeviceUrl,
        &TCommonApp::GetDeviceLossStatusUrl, &TCommonApp::GetDeviceNormalStatusUrl, &TCommonApp::GetMyDevicesUrl,
        &TCommonApp::GetDevicesUrl,          &TCommonApp::GetUserRelationsUrl,      &TCommonApp::GetBrandsUrl,
        &TCommonApp::GetModelNameUrl,        &TCommonApp::GetDeviceModifyUrl,       &TCommonApp::GetRelationsUnbindUrl,
        &TCommonApp::GetDeviceModelUrl};
    const TCommonApp* store = TCommonApp::Instance();
    for (TGetter getter : kDeviceManager) {
        // This group comes before the download address, so a URL that contains addresses of both
        // kinds gets "deviceManager".
        if (url.contains((store->*getter)(), Qt::CaseInsensitive)) {
            subject = QStringLiteral("deviceManager");
            return true;
        }
    }
    if (url.contains(store->GetResourceDownloadUrl(), Qt::CaseInsensitive)) {
        subject = QStringLiteral("resourceDownload");
        return true;
    }
    return false;
}

bool THttpRequestManager::GetTicket(const QString& subject, QByteArray& ticket)
{
    qDebug() << "THttpRequestManager::GetTicket" << subject;
    TCommonApp* store = TCommonApp::Instance();
    const QString systemId = store->GetSystemId();
    // Taken once and used twice: the signed text and the "signTime" header must hold the same
    // string, or the signature would not match the header.
    const QString signTime = SignTime(QDateTime::currentDateTime());
    QString signature;
    if (!SignTicketRequest(systemId, signTime, signature)) {
        qWarning() << "THttpRequestManager::GetTicket"
                   << "sign encode error";
        return false;
    }
    TFetchTicketRequestData body;
    body.m_subject = subject;
    QNetworkRequest request = RequestFor(store->GetTicketUrl());
    request.setRawHeader("sign", signature.toLatin1());
    request.setRawHeader("signTime", signTime.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, kJsonType);
    TSslSettings::Apply(request);
    qDebug() << "fetch ticket" << request.url().toString();
    QElapsedTimer watch;
    watch.start();
    QNetworkReply* reply = PostTicketRequest(request, body.ToJson());
    if (!reply) {
        qWarning() << "THttpRequestManager::GetTicket"
                   << "get ticket timeout";
        return false;
    }
    // The body alone decides what follows: an HTTP or network error is not tested separately. An
    // answer over the size limit counts as empty, so no cut-off text is parsed.
    const QByteArray answer = TReplyLimit::Exceeded(reply) ? QByteArray() : reply->readAll();
    reply->deleteLater();
    if (!ReadTicketReply(answer, ticket))
        return false;
    qDebug() << "THttpRequestManager::GetTicket"
             << "get ticket ok used" << watch.elapsed() << "ms";
    return true;
}

// Waits in a nested event loop; a reply that does not finish in time is aborted and null returned.
QNetworkReply* THttpRequestManager::PostTicketRequest(const QNetworkRequest& request, const QByteArray& body)
{
    // The separate network manager keeps this reply away from OnFinished, which would read its
    // body and schedule its deletion before GetTicket could use it.
    QNetworkReply* reply = m_ticketManager->post(request, body);
    TReplyLimit::Watch(reply);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is also the timer's context object, so a timer still running when the reply wins is
    // dropped together with the loop.
    QTimer::singleShot(TicketTimeoutMs(), &loop, &QEventLoop::quit);
    loop.exec();
    // Both the reply and the timer end the loop in the same way; the reply's own state tells which
    // happened, and one that finished just at the deadline is still used.
    if (reply->isFinished())
        return reply;
    reply->abort();
    reply->deleteLater();
    return nullptr;
}

bool THttpRequestManager::SignTicketRequest(const QString& systemId, const QString& signTime, QString& signature)
{
    // Without this check the signature would cover the time alone and name no system.
    if (systemId.isEmpty()) {
        qWarning() << "THttpRequestManager::GetTicket"
                   << "no system identifier is configured";
        return false;
    }
    QByteArray key;
    if (!TSecretFile::Read(TCommonApp::Instance()->GetSignKeyFile(), key))
        return false;
    // The signed text is the identifier directly followed by the time: "ABC" and "202435789" give
    // "ABC202435789". A result of 0 counts as success.
    const int result = TDecryptUtils::SHA1_Rsa_sign(key, (systemId + signTime).toLatin1(), signature);
    // The key bytes are overwritten whether or not signing succeeded, before the buffer is
    // released.
    key.fill('\0');
    return result == 0;
}

// Writes ticket only after the text has parsed, the message is exactly "SUCCESS" and the data is
// not empty; on failure the caller's value stays as it was.
bool THttpRequestManager::ReadTicketReply(const QByteArray& body, QByteArray& ticket)
{
    TFetchTicketResponseData response;
    if (!response.FromJson(body)) {
        qWarning() << "THttpRequestManager::GetTicket"
                   << "error parse result" << body;
        return false;
    }
    if (response.m_resultMsg != QLatin1String("SUCCESS")) {
        qWarning() << "THttpRequestManager::GetTicket"
                   << "error" << body << response.m_resultMsg << response.m_resultCode;
        return false;
    }
    // A success without a ticket would send an empty ticket header that the server refuses.
    if (response.m_data.isEmpty()) {
        qWarning() << "THttpRequestManager::GetTicket"
                   << "error"
                   << "no ticket in the reply" << response.m_resultCode;
        return false;
    }
    ticket = response.m_data.toLocal8Bit();
    return true;
}

void THttpRequestManager::OnFinished(QNetworkReply* reply)
{
    if (!reply)
        return;
    const bool tooLarge = TReplyLimit::Exceeded(reply);
    const QByteArray data = tooLarge ? QByteArray() : reply->readAll();
    // Taken before the signal, so a receiver that sends its next request from its slot already
    // uses the new token.
    TakeToken(reply);
    const auto it = m_pending.find(reply);
    if (it != m_pending.end()) {
        // Copied and removed before the signal, because a receiver may send again and change
        // m_pending while it is being notified.
        const QPair<QPointer<QObject>, QString> entry = it.value();
        m_pending.erase(it);
        // Stays 0 when no HTTP response arrived, as after a failed connection.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        qDebug() << "THttpRequestManager::OnFinished" << entry.second << status << reply->error();
        // For an oversized reply the limit's own error and text replace those of the reply, and
        // data is empty.
        if (tooLarge)
            emit Finished(entry.first.data(), entry.second, QNetworkReply::UnknownContentError,
                          TReplyLimit::ErrorText(), status, data);
        else
            emit Finished(entry.first.data(), entry.second, reply->error(), reply->errorString(), status, data);
    }
    // Deletion is deferred because this slot runs inside a signal that concerns the reply.
    reply->deleteLater();
}

// Only the own server may hand out the token; another host's "token" header is ignored.
void THttpRequestManager::TakeToken(QNetworkReply* reply)
{
    const QByteArray token = reply->rawHeader("token");
    if (token.isEmpty() || token == m_token || reply->request().attribute(KeepSessionTokenAttribute).toBool())
        return;
    // Tests the address the reply finally came from, which after a redirect can differ from the
    // requested one.
    if (!TServerBase::Contains(TCommonApp::Instance()->GetTaveloServer(), reply->url())) {
        qWarning() << "THttpRequestManager::OnFinished"
                   << "token header ignored from" << reply->url().host();
        return;
    }
    // Setting both fields makes a later RestoreToken keep this token instead of going back to an
    // older one.
    m_token = token;
    m_previousToken = token;
    qDebug() << "THttpRequestManager::OnFinished"
             << "token updated";
}
