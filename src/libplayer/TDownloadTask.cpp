/*
 * Fetches one inclusive byte range over HTTP into memory, or learns a media's total size. Start
 * resets the state and sends the request; the reply's signals drive the rest: the first data, or
 * the end if none came, settles the verdict, accepted bytes move into the buffer, and the finish
 * handler releases the reply and emits the final state. One mutex covers the buffer and its
 * counters, another the reply pointer; the range and the verdict have no lock.
 */
#include "libplayer/TDownloadTask.h"

#include "platform/Paths.h"

#include <QDebug>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <algorithm>

namespace libplayer {

namespace {

// Upper limit of one read from the reply, 512 KiB, so a large backlog is taken over in steps.
constexpr qint64 kReadPiece = 524288;

QString ProgramFolder()
{
    // Tests name the program folder so that nothing is written beside the shared test programs.
    const QByteArray overridden = qgetenv("TAVELO_TEST_PROGRAM_DIR");
    return overridden.isEmpty() ? QString::fromStdString(platform::ProgramDir()) : QString::fromUtf8(overridden);
}

} // namespace

TDownloadTask::TDownloadTask(QNetworkAccessManager* manager, const QString& url, const QString& savePath)
    : m_manager(manager), m_url(url), m_savePath(savePath)
{
}

TDownloadTask::~TDownloadTask()
{
    Stop();
}

void TDownloadTask::SetRange(qint64 start, qint64 end)
{
    m_rangeStart = start;
    m_rangeEnd = end;
    m_sizeProbe = false;
}

void TDownloadTask::SetSizeProbe()
{
    m_rangeStart = 0;
    m_rangeEnd = 0;
    m_sizeProbe = true;
}

// The returned array shares its bytes with m_buffer until one of them changes; a later append then
// detaches and leaves the caller's copy as it was.
QByteArray TDownloadTask::GetData() const
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_buffer;
}

qint64 TDownloadTask::GetTotalSize() const
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_totalSize;
}

QNetworkReply* TDownloadTask::CurrentReply() const
{
    std::lock_guard<std::mutex> lock(m_replyLock);
    return m_reply.data();
}

QNetworkRequest TDownloadTask::MakeRequest() const
{
    QNetworkRequest request(QUrl(m_url, QUrl::TolerantMode));
    // No content coding: the body bytes are the media's bytes as they stand.
    request.setRawHeader("Accept-Encoding", "identity");
    // Both ends are inclusive: 0 and 1023 give "bytes=0-1023", which is 1024 bytes.
    request.setRawHeader("Range", QByteArray("bytes=") + QByteArray::number(m_rangeStart) + '-'
                                      + QByteArray::number(m_rangeEnd));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    if (request.url().scheme().toLower() == QLatin1String("https"))
        PrepareTls(request);
    return request;
}

void TDownloadTask::PrepareTls(QNetworkRequest& request)
{
    QSslConfiguration tls = request.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_0OrLater);
    const QList<QSslCertificate> own = QSslCertificate::fromPath(ProgramFolder() + QStringLiteral("/zav.crt"));
    // The file's certificates join the authorities already configured and do not replace them. A
    // missing file yields an empty list and changes nothing.
    if (!own.isEmpty())
        tls.setCaCertificates(tls.caCertificates() + own);
    request.setSslConfiguration(tls);
}

// The counters are cleared before the range is checked, so the getters show nothing of an earlier
// run even when start lies beyond end. In that case, or without a manager, no request is sent and
// no state is emitted.
void TDownloadTask::Start()
{
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        m_totalSize = 0;
        m_received = 0;
        m_buffer.clear();
    }
    m_verdict = EV_Unknown;
    if (m_rangeStart > m_rangeEnd || !m_manager)
        return;
    // The previous reply must go before m_reply is overwritten, or its signals would still reach
    // this task and be taken for the new request's.
    Stop();
    QNetworkReply* reply = m_manager->get(MakeRequest());
    {
        std::lock_guard<std::mutex> lock(m_replyLock);
        m_reply = reply;
    }
    if (reply) {
        connect(reply, &QNetworkReply::readyRead, this, &TDownloadTask::OnReadyRead);
        connect(reply, &QNetworkReply::finished, this, &TDownloadTask::OnDownloadFinished);
    } else {
        qDebug() << "TDownloadTask::Start"
                 << "Error:"
                 << "Http get error";
    }
    emit downloadStateChanged(DS_Started);
}

// Reads and clears the pointer under one lock, so a reply is handed out once and cannot be
// released twice; a second caller gets null.
QNetworkReply* TDownloadTask::TakeReply()
{
    std::lock_guard<std::mutex> lock(m_replyLock);
    QNetworkReply* reply = m_reply.data();
    m_reply.clear();
    return reply;
}

void TDownloadTask::Stop()
{
    QNetworkReply* reply = TakeReply();
    if (!reply)
        return;
    // Disconnecting comes before abort(), which emits finished at once; otherwise
    // OnDownloadFinished would report a state for a cancelled request.
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

// Lets go of a reply without aborting it. It runs inside the reply's own signal handling, so the
// reply is deleted later and not on the spot.
void TDownloadTask::ReleaseReply()
{
    QNetworkReply* reply = TakeReply();
    if (!reply)
        return;
    disconnect(reply, &QNetworkReply::readyRead, this, &TDownloadTask::OnReadyRead);
    disconnect(reply, &QNetworkReply::finished, this, &TDownloadTask::OnDownloadFinished);
    reply->deleteLater();
}

// Decides once per request whether the body may be stored. For the range 100-199, a 206 needs a
// Content-Range of "bytes 100-199/..." and a Content-Length of 199 - 100 + 1 = 100.
void TDownloadTask::JudgeRangedReply(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool hasLength = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&hasLength);
    bool accepted = false;
    if (status == 206) {
        // The total after the slash may be a number or "*"; it is matched but not compared with
        // anything.
        static const QRegularExpression kRange(QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)\\s*$"));
        const QRegularExpressionMatch range = kRange.match(QString::fromLatin1(reply->rawHeader("Content-Range")));
        accepted = range.hasMatch() && range.captured(1).toLongLong() == m_rangeStart
                   && range.captured(2).toLongLong() == m_rangeEnd && hasLength
                   && length == m_rangeEnd - m_rangeStart + 1;
    } else if (status == 200) {
        // The whole media from its first byte: it may be taken whole for a range that starts there.
        accepted = m_rangeStart == 0;
    } else if (status == 404) {
        qDebug() << "TDownloadTask::ReadRepliedData"
                 << "get reply error !";
    }
    m_verdict = accepted ? EV_Accepted : EV_Rejected;
    if (!accepted)
        qDebug() << "TDownloadTask::OnReadyRead"
                 << "Error: the reply does not carry the range" << status << m_url;
    // For a range this is the length of the body, not of the media. Without a Content-Length it
    // stays 0, so nothing is read and the finish handler reports a failure.
    std::lock_guard<std::mutex> lock(m_dataLock);
    m_totalSize = accepted && hasLength ? length : 0;
}

bool TDownloadTask::LearnTotalSize(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool ok = false;
    qint64 total = 0;
    if (status == 200) {
        total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    } else if (status == 206) {
        const QByteArray range = reply->rawHeader("Content-Range");
        const int slash = range.lastIndexOf('/');
        if (slash >= 0)
            total = range.mid(slash + 1).trimmed().toLongLong(&ok);
    }
    // 0 stands for "not known", and a total above kMaxTotalSize is treated the same way.
    if (!ok || total <= 0 || total > kMaxTotalSize)
        total = 0;
    std::lock_guard<std::mutex> lock(m_dataLock);
    m_totalSize = total;
    return total > 0;
}

void TDownloadTask::OnReadyRead()
{
    QNetworkReply* reply = CurrentReply();
    if (!reply)
        return;
    // abort() emits finished, so OnDownloadFinished still runs and reports the final state; a
    // total learned here makes that state DS_Finished although the body was cut off.
    if (m_sizeProbe) {
        // The body is not wanted: once the head gives the total, the rest is not received.
        if (LearnTotalSize(reply))
            reply->abort();
        return;
    }
    if (m_verdict == EV_Unknown)
        JudgeRangedReply(reply);
    if (m_verdict == EV_Accepted)
        ReadRepliedData();
    else
        reply->abort();
}

void TDownloadTask::ReadRepliedData()
{
    qint64 received = 0;
    qint64 total = 0;
    {
        // The one place that holds both mutexes, data before reply. Code that needs both must keep
        // this order, or two threads could block each other.
        std::lock_guard<std::mutex> dataLock(m_dataLock);
        std::lock_guard<std::mutex> replyLock(m_replyLock);
        QNetworkReply* reply = m_reply.data();
        if (!reply)
            return;
        // Reading stops at the announced length, so surplus bytes never reach the buffer.
        while (quint64(m_received) < quint64(m_totalSize)) {
            const qint64 available = reply->bytesAvailable();
            if (available <= 0)
                break;
            const QByteArray piece = reply->read(std::min(available, kReadPiece));
            if (piece.isEmpty())
                break;
            m_buffer.append(piece);
            m_received += piece.size();
        }
        received = m_received;
        total = m_totalSize;
    }
    // Emitted after both locks are released: a directly connected slot may call GetData, which
    // would deadlock on the non-recursive mutex.
    emit downloadProgress(received, total);
}

void TDownloadTask::OnDownloadFinished()
{
    QNetworkReply* reply = CurrentReply();
    if (!reply)
        return;
    if (m_sizeProbe) {
        // A total of 0 means that no data signal has delivered it, for instance because the reply
        // had no body; the headers are tried once more.
        if (GetTotalSize() == 0)
            LearnTotalSize(reply);
    } else {
        // A reply that ends without a data signal has not been judged yet.
        if (m_verdict == EV_Unknown)
            JudgeRangedReply(reply);
        if (m_verdict == EV_Accepted)
            ReadRepliedData();
    }
    ReleaseReply();
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        // A size probe fails only without a total. A range also needs an accepted reply and every
        // announced byte: 900 of 1000 is a failure, even if the connection ended normally.
        failed = m_totalSize == 0
                 || (!m_sizeProbe && (m_verdict != EV_Accepted || quint64(m_received) < quint64(m_totalSize)));
    }
    emit downloadStateChanged(failed ? DS_Failed : DS_Finished);
}

void TDownloadTask::OnNetworkError(QNetworkReply::NetworkError code, QString errorString)
{
    qDebug().noquote() << "TDownloadTask::OnNetworkError"
                       << "Error:"
                       << QStringLiteral("[%1] %2")
                              .arg(QString::fromLatin1(
                                  QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code)))
                              .arg(errorString);
    ReleaseReply();
    emit downloadStateChanged(DS_NetworkError);
}

} // namespace libplayer
