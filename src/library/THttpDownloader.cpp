/*
 * Runs a GET from Start to its DownloadFinished, with a new send for each redirect it follows.
 * Send issues the request and connects the reply; its headers may get it refused, its bytes gather
 * in m_body under a cap, and its end either leads to another Send or to the result. m_reply names
 * the reply in charge and doubles as the busy flag, so slots ignore a reply it no longer points
 * to. A refusal is kept as text in m_refusal and becomes a ProtocolFailure when the reply
 * finishes.
 */
#include "library/THttpDownloader.h"

#include "library/THttpFileRequest.h"

#include <QDebug>

THttpDownloader::THttpDownloader(QObject* parent) : QObject(parent) {}

THttpDownloader::~THttpDownloader()
{
    if (m_reply) {
        // Disconnected first, because abort emits finished and OnFinished would then emit
        // DownloadFinished from within the destructor.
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

void THttpDownloader::RecycleBody(QByteArray body)
{
    if (body.capacity() > m_spareBody.capacity())
        m_spareBody = std::move(body);
}

void THttpDownloader::Send()
{
    // A copy is prepared, so m_request keeps the caller's settings; a redirect changes only its
    // URL.
    QNetworkRequest request = m_request;
    THttpFileRequest::Prepare(request);
    m_refusal.clear();
    m_body.clear();
    m_bodyBytes = 0;
    m_reply = m_manager.get(request);
    // Qt stops reading the socket while this much waits unread. A whole body fits, so a busy
    // event loop here never holds the transfer back, and a server that sends more than a body
    // may hold still fills no more than that.
    m_reply->setReadBufferSize(MaxBody());
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &THttpDownloader::OnMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &THttpDownloader::OnReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &THttpDownloader::OnFinished);
}

void THttpDownloader::OnMetaData()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply != m_reply || !m_check || !m_refusal.isEmpty())
        return;
    // A redirect's headers say nothing about the file, so the check waits for the reply at the
    // target.
    if (THttpFileRequest::StatusCode(reply) / 100 == 3)
        return;
    const QString refusal = m_check(reply);
    if (!refusal.isEmpty())
        Refuse(reply, refusal);
}

// Aborted outside the reply's own signal; the rest of its body is never read.
void THttpDownloader::Refuse(QNetworkReply* reply, const QString& reason)
{
    m_refusal = reason;
    m_body.clear();
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void THttpDownloader::OnReadyRead()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply == m_reply)
        TakeBody(reply);
}

void THttpDownloader::TakeBody(QNetworkReply* reply)
{
    const bool redirect = THttpFileRequest::StatusCode(reply) / 100 == 3;
    const qint64 cap = redirect ? kMaxRedirectBody : MaxBody();
    while (m_refusal.isEmpty()) {
        const qint64 available = reply->bytesAvailable();
        if (available <= 0)
            return;
        // The cap is tested before reading. With 65536 allowed, 60000 bytes taken and 6000
        // waiting, the sum of 66000 refuses the reply and none of the 6000 is read.
        if (m_bodyBytes + available > cap)
            return Refuse(reply, redirect ? QStringLiteral("redirect body past %1 bytes").arg(cap)
                                          : QStringLiteral("body past %1 bytes").arg(cap));
        // These bytes are read only to be counted against the cap; m_body stays empty.
        if (redirect) {
            const QByteArray piece = reply->read(available);
            if (piece.isEmpty())
                return;
            m_bodyBytes += piece.size();
            continue;
        }
        if (m_body.isEmpty()) {
            if (m_body.capacity() < m_spareBody.capacity())
                m_body.swap(m_spareBody);
            // Keeps the memory of a recycled body (an empty array that reserved keeps it).
            m_body.resize(0);
            // Room for the whole cap at once spares the resizes below from moving bytes already
            // read.
            m_body.reserve(static_cast<int>(cap));
        }
        // Grown by what is waiting, then cut back to what read returned. With 1000 held, 500
        // available and 300 read, the size goes to 1500 and back to 1300; an error of -1 counts as
        // 0.
        m_body.resize(static_cast<int>(m_bodyBytes + available));
        const qint64 got = reply->read(m_body.data() + m_bodyBytes, available);
        m_body.resize(static_cast<int>(m_bodyBytes + qMax<qint64>(got, 0)));
        if (got <= 0)
            return;
        m_bodyBytes += got;
    }
    // A refused reply is drained and dropped until its abort arrives.
    reply->skip(reply->bytesAvailable());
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
    // Bytes still unread at the end are taken here. This can itself refuse the reply, so m_refusal
    // is tested afterwards.
    if (err == QNetworkReply::NoError)
        TakeBody(reply);
    // deleteLater leaves the reply usable for FollowRedirect below. m_reply is cleared before the
    // signal, so a slot of DownloadFinished finds the downloader idle and may call Start.
    reply->deleteLater();
    m_reply = nullptr;
    if (!m_refusal.isEmpty()) {
        err = QNetworkReply::ProtocolFailure;
        strErr = m_refusal;
    } else if (statusCode / 100 == 3) {
        if (FollowRedirect(reply, statusCode, &err, &strErr))
            return;
    } else if (err == QNetworkReply::NoError) {
        // The array is shared, not copied, and the clear below drops this object's hold on it.
        data = m_body;
    }
    m_body.clear();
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
    // The count rises only after this test: redirects that find 0 to 4 are followed, the sixth
    // finds 5 and fails.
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
