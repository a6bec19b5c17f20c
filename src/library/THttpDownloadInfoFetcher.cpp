/*
 * Runs one request at a time through m_reply: Fetch sends a HEAD, and OnHeadFinished fills m_info
 * from its headers. A positive length ends the fetch; without one, but with byte ranges offered,
 * SendRangeProbe asks for a single byte and OnGetFinished takes the length from Content-Range.
 * Both finish handlers claim the reply through TakeReply and hand a 301 or 302 to Redirect, which
 * shares one redirect count between the two phases. Done reports the outcome.
 */
#include "library/THttpDownloadInfoFetcher.h"

#include "library/THttpFileRequest.h"

#include <QDebug>
#include <QNetworkReply>

void THttpDownloadInfoFetcher::Fetch(const QString& url)
{
    // A call made while a request is in flight is dropped without a signal of its own; the running
    // fetch still reports.
    if (m_reply)
        return;
    m_redirectCount = 0;
    const QUrl parsed = QUrl(url, QUrl::TolerantMode);
    if (!THttpFileRequest::IsHttpUrl(parsed)) {
        qWarning() << "THttpDownloadInfoFetcher::Fetch"
                   << "not an http address" << url;
        // The refusal is queued so that it arrives after Fetch has returned.
        // THttpDownloadManager::AddTask enters its event loop only then, and a quit sent earlier
        // would be lost.
        QMetaObject::invokeMethod(
            this, [this] { Done(false); }, Qt::QueuedConnection);
        return;
    }
    SendHead(parsed);
}

void THttpDownloadInfoFetcher::SendHead(const QUrl& url)
{
    QNetworkRequest request(url);
    THttpFileRequest::Prepare(request);
    m_reply = m_manager.head(request);
    connect(m_reply, &QNetworkReply::finished, this, &THttpDownloadInfoFetcher::OnHeadFinished);
}

void THttpDownloadInfoFetcher::SendRangeProbe(const QUrl& url)
{
    QNetworkRequest request(url);
    THttpFileRequest::Prepare(request);
    request.setRawHeader(QByteArrayLiteral("Range"), QByteArrayLiteral("bytes=0-0"));
    m_probeAnswered = false;
    m_reply = m_manager.get(request);
    // A server that ignores the range sends the whole file; until the abort below runs, buffer
    // no more than a little of it.
    m_reply->setReadBufferSize(64 * 1024);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &THttpDownloadInfoFetcher::OnProbeMetaData);
    connect(m_reply, &QNetworkReply::finished, this, &THttpDownloadInfoFetcher::OnGetFinished);
}

void THttpDownloadInfoFetcher::OnHeadFinished()
{
    int status = 0;
    QNetworkReply* reply = TakeReply(&status);
    if (!reply
        || ((status == 301 || status == 302) && Redirect(reply, "THttpDownloadInfoFetcher::OnHeadFinished", false)))
        return;
    if (status == 301 || status == 302)
        return Done(false);
    if (status != 200) {
        qWarning() << "THttpDownloadInfoFetcher::OnHeadFinished"
                   << "failed" << reply->error() << status;
        return Done(false);
    }
    m_info.url = reply->url().toString();
    m_info.acceptRanges = QString::fromLatin1(reply->rawHeader("Accept-Ranges"));
    m_info.contentDisposition = QString::fromUtf8(reply->rawHeader("Content-Disposition"));
    m_info.eTag = QString::fromLatin1(reply->rawHeader("ETag"));
    m_info.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    m_info.lastModified = reply->header(QNetworkRequest::LastModifiedHeader).toString();
    m_info.contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (m_info.contentLength > 0)
        return Done(true);
    // Without a length the probe is the only other source, and it needs a server that honours
    // ranges. It goes to the reply's own URL, so redirects already followed are not repeated.
    if (m_info.acceptRanges.compare(QLatin1String("bytes"), Qt::CaseInsensitive) == 0)
        return SendRangeProbe(reply->url());
    qWarning() << "THttpDownloadInfoFetcher::OnHeadFinished" << reply->url().toString()
               << "contentLength <= 0 and not support range";
    Done(false);
}

void THttpDownloadInfoFetcher::OnProbeMetaData()
{
    QNetworkReply* reply = m_reply;
    if (!reply || sender() != reply)
        return;
    const int status = THttpFileRequest::StatusCode(reply);
    // A server that ignores the range sends the whole file: refused at its headers. A 206 has said
    // all that is asked in its headers; a body that does not end must not hold the fetch.
    m_probeAnswered = status == 206;
    // Queued with the reply as context, the abort runs outside the reply's own signal and is
    // dropped if the reply is deleted first. A redirect is left to end by itself and is followed
    // in OnGetFinished.
    if (status != 301 && status != 302)
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void THttpDownloadInfoFetcher::OnGetFinished()
{
    int status = 0;
    QNetworkReply* reply = TakeReply(&status);
    if (!reply
        || ((status == 301 || status == 302) && Redirect(reply, "THttpDownloadInfoFetcher::OnGetFinished", true)))
        return;
    if (status == 301 || status == 302)
        return Done(false);
    // The abort from OnProbeMetaData ends the reply with OperationCanceledError, which counts as
    // success only when the 206 headers had arrived.
    const bool ended = reply->error() == QNetworkReply::NoError
                       || (m_probeAnswered && reply->error() == QNetworkReply::OperationCanceledError);
    if (status != 206 || !ended) {
        qWarning() << "THttpDownloadInfoFetcher::OnGetFinished"
                   << "failed" << reply->error() << status;
        return Done(false);
    }
    const QString range = QString::fromLatin1(reply->rawHeader("Content-Range"));
    QString text = range;
    text.remove(QStringLiteral("bytes")).replace(QLatin1Char('-'), QLatin1Char('/')).remove(QLatin1Char(' '));
    const QStringList parts = text.split(QLatin1Char('/'));
    m_info.contentLength = parts.size() == 3 ? static_cast<qint64>(parts.at(2).toULongLong()) : 0;
    if (m_info.contentLength <= 0) {
        qWarning() << "THttpDownloadInfoFetcher::OnGetFinished"
                   << "invalid Content-Range" << range;
        return Done(false);
    }
    Done(true);
}

// The finished reply in flight (deleted later), or null for another sender.
QNetworkReply* THttpDownloadInfoFetcher::TakeReply(int* status)
{
    QNetworkReply* reply = m_reply;
    if (!reply || sender() != reply)
        return nullptr;
    *status = THttpFileRequest::StatusCode(reply);
    // Deferred deletion keeps the reply readable for the calling slot. Clearing m_reply before the
    // outcome is reported lets a listener call Fetch again from within the signal.
    reply->deleteLater();
    m_reply = nullptr;
    return reply;
}

bool THttpDownloadInfoFetcher::Redirect(QNetworkReply* reply, const char* where, bool probe)
{
    // The count is 0 at the first redirect, so five are followed and the sixth ends the fetch.
    if (m_redirectCount > 4) {
        qWarning() << where << "redirect count reach 5,stop fetch";
        return false;
    }
    const QUrl target = THttpFileRequest::RedirectTarget(reply);
    if (target.isEmpty()) {
        qWarning() << where << "redirect refused"
                   << reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().toString();
        return false;
    }
    qWarning() << where << "redirect to" << target.toString();
    ++m_redirectCount;
    if (probe)
        SendRangeProbe(target);
    else
        SendHead(target);
    return true;
}

void THttpDownloadInfoFetcher::Done(bool ok)
{
    // On failure an empty record goes out, since m_info may hold fields of a half-finished or
    // earlier fetch.
    emit GetHttpDownloadInfoDone(ok, ok ? m_info : THttpDownloadInfo());
}
