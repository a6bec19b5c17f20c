/*
 * Downloads one file into memory and reports its course by state and progress signals. Start sends
 * the GET, OnMetaData decides from the headers whether the body is wanted, and the read slots pull
 * it in through ReadLoop. OnDownloadFinished collects the rest, writes the save file if asked and
 * emits the final state. m_accepted gates the reading, so a refused answer leaves the buffer
 * empty. The buffer is shared with other threads under m_dataMutex; the counters and the reply are
 * used without a lock.
 */
#include "library/TPlayerDownloadTask.h"

#include "library/THttpFileRequest.h"
#include "platform/qt/AtomicFile.h"

#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>

namespace {

// 512 KiB, the most that one read takes from the reply.
constexpr qint64 kMaxRead = 0x80000;
constexpr qint64 kMaxLength = qint64(1) << 30;

// The whole length of the file when the answer carries all of it from byte 0, else 0.
qint64 WholeFileLength(const QNetworkReply* reply)
{
    const int status = THttpFileRequest::StatusCode(reply);
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // A missing Content-Length reads as 0, so an answer of unknown length is refused.
    if (length <= 0 || length > kMaxLength || !THttpFileRequest::IsIdentityBody(reply))
        return 0;
    if (status == 200)
        return length;
    static const QRegularExpression pattern(QStringLiteral("^bytes 0-(\\d+)/(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(
        QString::fromLatin1(reply->rawHeader("Content-Range")).trimmed());
    // For a length of 1000 the header must be "bytes 0-999/1000". With "bytes 0-499/1000" and a
    // length of 500 the end fits but the total does not, so the part is refused.
    const bool whole = status == 206 && match.hasMatch() && match.captured(1).toLongLong() == length - 1
                       && match.captured(2).toLongLong() == length;
    return whole ? length : 0;
}

} // namespace

TPlayerDownloadTask::TPlayerDownloadTask(QNetworkAccessManager* manager, const QString& url, const QString& savePath,
                                         bool memoryOnly)
    : m_manager(manager), m_url(url), m_savePath(savePath), m_memoryOnly(memoryOnly)
{
    // An earlier file at the path goes away even when the task is memory only and will write none.
    if (!m_savePath.isEmpty())
        QFile::remove(m_savePath);
}

TPlayerDownloadTask::~TPlayerDownloadTask()
{
    DropReply();
}

QByteArray TPlayerDownloadTask::GetData() const
{
    QMutexLocker lock(&m_dataMutex);
    return m_data;
}

void TPlayerDownloadTask::Start()
{
    QNetworkRequest request(QUrl(m_url, QUrl::TolerantMode));
    m_bytesReceived = 0;
    m_bytesTotal = 0;
    m_firstRead = true;
    m_accepted = false;
    {
        QMutexLocker lock(&m_dataMutex);
        m_data.clear();
    }
    // The counter was just reset, so this asks for "bytes=0-"; a server may answer that with 206
    // instead of 200.
    request.setRawHeader(QByteArrayLiteral("Range"), QStringLiteral("bytes=%1-").arg(m_bytesReceived).toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    THttpFileRequest::PrepareFollowingRedirects(request);
    if (!m_savePath.isEmpty())
        QFile::remove(m_savePath);
    // Also leaves m_reply null, so the test below catches a URL that is not HTTP as well as a get
    // without a reply.
    DropReply();
    if (THttpFileRequest::IsHttpUrl(request.url()))
        m_reply = m_manager->get(request);
    if (!m_reply) {
        qDebug() << "TPlayerDownloadTask::Start"
                 << "Error:"
                 << "Http get error" << m_url;
        // Listeners see a start before the failure, as with a request that was sent.
        emit downloadStateChanged(DownloadStateStarted);
        emit downloadStateChanged(DownloadStateFailed);
        return;
    }
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &TPlayerDownloadTask::OnMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &TPlayerDownloadTask::OnReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &TPlayerDownloadTask::OnDownloadFinished);
    emit downloadStateChanged(DownloadStateStarted);
}

void TPlayerDownloadTask::OnMetaData()
{
    if (!m_reply || sender() != m_reply || m_accepted)
        return;
    if (THttpFileRequest::StatusCode(m_reply) / 100 == 3)
        return; // followed by Qt
    m_bytesTotal = WholeFileLength(m_reply);
    m_accepted = m_bytesTotal > 0;
    if (!m_accepted) {
        qDebug() << "TPlayerDownloadTask::OnMetaData"
                 << "Error:"
                 << "not the whole file" << THttpFileRequest::StatusCode(m_reply) << m_url;
        // Queued because abort emits finished at once, which would run inside this signal of the
        // reply. OnDownloadFinished then reports the failure.
        QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
}

void TPlayerDownloadTask::Stop()
{
    if (!m_reply)
        return;
    // Disconnected before the abort, whose finished signal would otherwise report a failure. Stop
    // itself emits no state, and data already read stays available.
    disconnect(m_reply, &QNetworkReply::readyRead, this, &TPlayerDownloadTask::OnReadyRead);
    disconnect(m_reply, &QNetworkReply::finished, this, &TPlayerDownloadTask::OnDownloadFinished);
    if (m_reply->isRunning())
        m_reply->abort();
}

void TPlayerDownloadTask::OnReadyRead()
{
    m_firstRead = false;
    if (m_accepted && m_bytesReceived < m_bytesTotal)
        ReadLoop();
}

void TPlayerDownloadTask::ReadLoop()
{
    while (m_reply && m_bytesReceived < m_bytesTotal && m_reply->bytesAvailable() > 0) {
        // The last bound keeps the count from passing the total. With 700000 bytes waiting, the
        // reads take 524288 and then 175712.
        const QByteArray piece = m_reply->read(
            qMin(qMin(m_reply->bytesAvailable(), kMaxRead), m_bytesTotal - m_bytesReceived));
        if (piece.isEmpty())
            break;
        QMutexLocker lock(&m_dataMutex);
        m_data.append(piece);
        m_bytesReceived += piece.size();
    }
    // Emitted after the lock is released, so a slot may call GetData without a deadlock.
    emit downloadProgress(m_bytesReceived, m_bytesTotal);
}

void TPlayerDownloadTask::OnDownloadFinished()
{
    if (!m_reply)
        return;
    // Bytes may still be waiting in the reply when it finishes.
    if (m_accepted && m_bytesReceived < m_bytesTotal)
        ReadLoop();
    if (m_bytesTotal == 0)
        qDebug() << "TPlayerDownloadTask::OnDownloadFinished"
                 << "Error:"
                 << " file is empty";
    const bool complete = m_accepted && m_reply->error() == QNetworkReply::NoError && m_bytesTotal > 0
                          && m_bytesReceived == m_bytesTotal;
    // Dropped before the final state is emitted, so a slot that calls Start again does not lose
    // its new reply.
    DropReply();
    if (complete && !m_memoryOnly && !m_savePath.isEmpty())
        WriteSaveFile();
    emit downloadStateChanged(complete ? DownloadStateFinished : DownloadStateFailed);
}

void TPlayerDownloadTask::WriteSaveFile()
{
    QMutexLocker lock(&m_dataMutex);
    if (!platform::WriteFileAtomically(m_savePath, m_data))
        qDebug() << "TPlayerDownloadTask::OnDownloadFinished"
                 << "Error:"
                 << "Open failed" << m_savePath;
}

void TPlayerDownloadTask::OnNetworkError(QNetworkReply::NetworkError code, QString errorString)
{
    qDebug() << "TPlayerDownloadTask::OnNetworkError"
             << "Error:"
             << "[" << code << "] " << errorString;
    // Dropping the reply first keeps its finished signal from adding a second final state.
    DropReply();
    if (!m_savePath.isEmpty())
        QFile::remove(m_savePath);
    emit downloadStateChanged(DownloadStateNetworkError);
}

void TPlayerDownloadTask::DropReply()
{
    if (!m_reply)
        return;
    // This may run inside a signal of the reply, hence deleteLater; the disconnect silences it
    // until then.
    disconnect(m_reply, nullptr, this, nullptr);
    m_reply->deleteLater();
    m_reply = nullptr;
}
