/*
 * Follows one network reply from construction to its finished signal. Arriving data is appended to
 * m_body, and the end of the request, whether by success, error, abort or time-out, leads to
 * OnReplyFinished, which settles the body and emits signalHttpFinished. A single-shot timer bounds
 * the wait by storing a substitute body and aborting. Subclasses parse m_body afterwards and stop
 * the timer first, so that it cannot replace the body later.
 */
#include "app/THttpReply.h"

#include "platform/qt/TReplyLimit.h"

#include "app/TCommonApp.h"
#include "app/TSecretFile.h"
#include "app/TServerBase.h"

#include <QAuthenticator>
#include <QDebug>
#include <QNetworkAccessManager>

namespace {

constexpr int kTimeoutMs = 20000;
const char kTimeoutBody[] = R"({"retCode": "333333","retMsg" : "Net-Error"})";

// Tests shorten the wait for a silent server.
int TimeoutMs()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("TAVELO_TEST_REPLY_TIMEOUT_MS", &ok);
    // Zero, a negative number or text that is not a number falls back to 20000 ms.
    return ok && value > 0 ? value : kTimeoutMs;
}

// The credentials file holds the lines "user=<name>" and "password=<password>" (UTF-8).
bool ReadCredentials(QString& user, QString& password)
{
    QByteArray content;
    if (!TSecretFile::Read(TCommonApp::Instance()->GetPreviewAuthFile(), content))
        return false;
    for (const QByteArray& line : content.split('\n')) {
        // Splits at the first equals sign, so "password=a=b" gives "a=b". A line without one gives
        // -1 and is skipped by the checks below.
        const int equals = line.indexOf('=');
        const QByteArray name = line.left(equals).trimmed();
        // Only the name is trimmed: spaces in a password count, and just the carriage returns of
        // Windows line ends are removed.
        const QString value = QString::fromUtf8(line.mid(equals + 1)).remove(QLatin1Char('\r'));
        if (equals > 0 && name == "user")
            user = value;
        else if (equals > 0 && name == "password")
            password = value;
    }
    content.fill('\0');
    // An empty password is accepted, an empty user name is not.
    return !user.isEmpty();
}

} // namespace

THttpReply::THttpReply(QNetworkReply* reply) : m_reply(reply)
{
    if (reply) {
        // The manager emits this for all of its requests, so each living THttpReply on it is
        // called; MayAnswer picks out the own reply.
        connect(reply->manager(), &QNetworkAccessManager::authenticationRequired, this,
                &THttpReply::AuthenticationRequired);
        connect(reply, &QNetworkReply::downloadProgress, this, &THttpReply::signalDownloadProgress);
        connect(reply, &QNetworkReply::readyRead, this, &THttpReply::HttpReadyRead);
        connect(reply, &QNetworkReply::finished, this, &THttpReply::OnReplyFinished);
        connect(reply, &QNetworkReply::errorOccurred, this, &THttpReply::Error);
        TReplyLimit::Watch(reply);
    }
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &THttpReply::OnTimerTick);
    // Arriving data does not restart the timer, so the limit covers the whole request and not just
    // a silent stretch.
    m_timer.start(TimeoutMs());
}

THttpReply::~THttpReply()
{
    // The QPointer is null when the access manager, the parent of the reply, was destroyed first.
    if (!m_reply)
        return;
    // Comes before the abort, which emits finished at once and would otherwise call into an object
    // being destroyed.
    m_reply->disconnect(this);
    if (m_reply->isRunning())
        m_reply->abort();
    // Deferred because this destructor may run inside a handler of one of the reply's own signals.
    m_reply->deleteLater();
}

QString THttpReply::GetErrorMessage(const QString& code) const
{
    return code == QLatin1String("333333") ? tr("request time out!") : QString();
}

bool THttpReply::IsFinished() const
{
    return m_reply && m_reply->isFinished();
}

bool THttpReply::IsRunning() const
{
    return m_reply && m_reply->isRunning();
}

void THttpReply::StartTimer()
{
    if (!m_timer.isActive())
        m_timer.start(TimeoutMs());
}

void THttpReply::StopTimer()
{
    if (m_timer.isActive())
        m_timer.stop();
}

void THttpReply::Abort()
{
    if (m_reply)
        m_reply->abort();
}

void THttpReply::CancelProgress()
{
    // Set before the abort, whose signals arrive during the call, so that handlers already see the
    // flag.
    m_cancelled = true;
    Abort();
}

void THttpReply::AuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator)
{
    // Returning with the authenticator unfilled makes Qt end the request with an authentication
    // error.
    if (!authenticator || !MayAnswer(reply))
        return;
    QString user;
    QString password;
    if (!ReadCredentials(user, password)) {
        qWarning() << "THttpReply::AuthenticationRequired"
                   << "no preview credentials are configured";
        return;
    }
    m_answeredChallenge = true;
    authenticator->setUser(user);
    authenticator->setPassword(password);
}

// Only this object's own request, only once (a refused answer is not repeated), only over
// https to the configured preview server.
bool THttpReply::MayAnswer(QNetworkReply* reply) const
{
    if (!reply || reply != m_reply || m_answeredChallenge)
        return false;
    const QString server = TCommonApp::Instance()->GetPreviewAuthServer();
    // The reply's URL is the one reached after redirects, so the check applies to the server that
    // is asking. QUrl keeps schemes in lower case, which makes the exact comparison enough.
    const bool allowed = reply->url().scheme() == QLatin1String("https") && TServerBase::Contains(server, reply->url());
    if (!allowed)
        qWarning() << "THttpReply::AuthenticationRequired"
                   << "no credentials for" << reply->url().host();
    return allowed;
}

void THttpReply::HttpReadyRead()
{
    if (!m_reply)
        return;
    if (TReplyLimit::Exceeded(m_reply)) {
        // Drops what was collected so far, so that a cut-off body is never parsed.
        m_body.clear();
        return;
    }
    m_body += m_reply->readAll();
}

void THttpReply::Error(QNetworkReply::NetworkError code)
{
    qWarning() << "THttpReply::Error"
               << "Error:" << code;
    // An abort arrives here too, as OperationCanceledError, also after a time-out.
    m_lastError = code;
}

void THttpReply::OnTimerTick()
{
    // Stored before the abort, because finished is emitted within that call and its receivers read
    // the body then.
    m_body = QByteArray(kTimeoutBody);
    StopTimer();
    Abort();
}

void THttpReply::OnReplyFinished()
{
    // An aborted reply is closed: after a time-out the body stays the time-out answer.
    if (m_reply && TReplyLimit::Exceeded(m_reply)) {
        m_body.clear();
        // Set here because exceeding the limit should show as a content error, whatever code Error
        // stored before.
        m_lastError = QNetworkReply::UnknownContentError;
    } else if (m_reply && m_reply->isOpen()) {
        // Fetches bytes that came in after the last readyRead.
        m_body += m_reply->readAll();
    }
    // Stays the last statement, since a receiver may delete this object in response.
    emit signalHttpFinished();
}
