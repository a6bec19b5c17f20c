#include "library/THttpDownloader.h"

#include "library/THttpFileRequest.h"

#include <QDebug>

THttpDownloader::THttpDownloader(QObject* parent) : QObject(parent) {}

THttpDownloader::~THttpDownloader()
{
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

void THttpDownloader::Start()
{
    if (m_reply)
        return;
    m_redirectCount = 0;
    m_timer.start();
    Send();
}

void THttpDownloader::Abort()
{
    if (m_reply)
        m_reply->abort();
}

void THttpDownloader::Send()
{
    QNetworkRequest request = m_request;
    THttpFileRequest::Prepare(request);
    m_refusal.clear();
    m_reply = m_manager.get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &THttpDownloader::OnMetaData);
    connect(m_reply, &QNetworkReply::finished, this, &THttpDownloader::OnFinished);
}

void THttpDownloader::OnMetaData()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply != m_reply || !m_check || !m_refusal.isEmpty())
        return;
    if (THttpFileRequest::StatusCode(reply) / 100 == 3)
        return;
    m_refusal = m_check(reply);
    // Aborted outside the reply's own signal; its body is never read.
    if (!m_refusal.isEmpty())
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void THttpDownloader::OnFinished()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != m_reply)
        return;
    QNetworkReply::NetworkError err = reply->error();
    QString strErr = reply->errorString();
    const int statusCode = THttpFileRequest::StatusCode(reply);
    QByteArray data;
    reply->deleteLater();
    m_reply = nullptr;
    if (!m_refusal.isEmpty()) {
        err = QNetworkReply::ProtocolFailure;
        strErr = m_refusal;
    } else if (statusCode / 100 == 3) {
        if (FollowRedirect(reply, statusCode, &err, &strErr))
            return;
    } else if (err == QNetworkReply::NoError) {
        data = reply->readAll();
    }
    m_elapsedNs = m_timer.nsecsElapsed();
    emit DownloadFinished(err, strErr, statusCode, data, static_cast<int>(m_elapsedNs / 1000000));
}

// False when the redirect is not followed: err and strErr then say why.
bool THttpDownloader::FollowRedirect(QNetworkReply* reply, int statusCode, QNetworkReply::NetworkError* err,
                                     QString* strErr)
{
    qWarning() << "THttpDownloader::OnFinished" << statusCode << "redirection detected on" << reply->url().toString();
    const QUrl target = THttpFileRequest::RedirectTarget(reply);
    if (target.isEmpty()) {
        qCritical() << "THttpDownloader::OnFinished"
                    << "redirectUrl isEmpty or refused"
                    << reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().toString();
        *err = QNetworkReply::InsecureRedirectError;
        *strErr = QStringLiteral("redirect refused");
        return false;
    }
    if (m_redirectCount >= 5) {
        qWarning() << "THttpDownloader::OnFinished"
                   << "redirect count reach" << m_redirectCount << "abort download";
        *err = QNetworkReply::TooManyRedirectsError;
        *strErr = QStringLiteral("too many redirects");
        return false;
    }
    qWarning() << "THttpDownloader::OnFinished"
               << "redirect to" << target.toString();
    ++m_redirectCount;
    m_request.setUrl(target);
    Send();
    return true;
}
