/*
 * Start checks the file and the drive, then RequestNextBlock asks for the first range.
 * OnDownloadFinished puts a received block in m_queue, StartWriter hands the oldest one to a
 * writer on m_writerThread, and OnWriteFinished counts it. Both ends meet in
 * OnDownloadOrWriteBlockFinished, which starts the next write, asks for the next range or declares
 * the file finished. m_downloaded is a position in the remote file and includes the start offset,
 * while m_written counts only bytes this task has written.
 */
#include "library/THttpDownloadTask.h"

#include "library/TFileWrite.h"
#include "library/THttpDownloadWriter.h"
#include "library/THttpDownloader.h"
#include "library/THttpFileRequest.h"
#include "platform/VolumeSpace.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace {

constexpr qint64 kMinBlock = 1024;
// Twenty MiB. It also bounds memory, as each range is held whole until it is written.
constexpr qint64 kMaxBlock = 20971520;
// A failed write with no more than this left is reported as a full disk, whatever the error number
// says.
constexpr qint64 kDiskFullBytes = 1048576;
constexpr int kMaxRetryDelayMs = 10000;
constexpr qint64 kMaxGrowth = 4;

qint64 VolumeFreeBytes(const QString& filePath)
{
    QFileInfo info(filePath);
    // A file that does not exist yet cannot be measured, so its folder stands in for it.
    const QString measured = info.exists() ? info.absoluteFilePath() : info.absolutePath();
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    if (!platform::VolumeSpace(QFile::encodeName(measured).toStdString(), &total, &free))
        return -1;
    return static_cast<qint64>(free);
}

THttpDownloadTask::TFreeSpace& FreeSpaceProbe()
{
    static THttpDownloadTask::TFreeSpace probe;
    return probe;
}

// -1 when it cannot be told.
qint64 FreeBytes(const QString& filePath)
{
    const THttpDownloadTask::TFreeSpace& probe = FreeSpaceProbe();
    return probe ? probe(filePath) : VolumeFreeBytes(filePath);
}

qint64 Speed(qint64 bytes, qint64 ns, qint64 previous)
{
    // Bytes per second: 500000 bytes in 250000000 ns give 2000000. An unmeasurable time keeps the
    // previous value.
    return ns > 0 ? static_cast<qint64>(static_cast<double>(bytes) * 1e9 / static_cast<double>(ns)) : previous;
}

bool IsStrongETag(const QString& eTag)
{
    // A weak tag starts with W/ and may not be used in If-Range, so it does not count here.
    return eTag.startsWith(QLatin1Char('"'));
}

} // namespace

void THttpDownloadTask::SetFreeSpaceProbe(TFreeSpace probe)
{
    FreeSpaceProbe() = std::move(probe);
}

THttpDownloadTask::THttpDownloadTask(const THttpDownloadRequest& request, const THttpDownloadInfo& info, uint id,
                                     QObject* parent)
    : QObject(parent), m_request(request.request), m_filePath(request.filePath), m_startOffset(request.startOffset),
      m_info(info), m_id(id), m_downloader(new THttpDownloader(this)), m_writerThread(new QThread)
{
    m_downloader->SetReplyCheck([this](const QNetworkReply* reply) { return CheckBlockReply(reply); });
    connect(m_downloader, &THttpDownloader::DownloadFinished, this, &THttpDownloadTask::OnDownloadFinished);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &THttpDownloadTask::RequestNextBlock);
    // The thread idles in its event loop from here on and serves the writers one after another.
    m_writerThread->start(QThread::InheritPriority);
}

THttpDownloadTask::~THttpDownloadTask()
{
    // The thread must have ended before a remaining writer is deleted from this one; a write under
    // way is waited for.
    m_writerThread->quit();
    m_writerThread->wait();
    delete m_writerThread;
    delete m_writer;
    m_queue.clear();
}

qint64 THttpDownloadTask::GetSpeed() const
{
    if (m_downloadSpeed > 0 && m_writeSpeed > 0)
        return qMin(m_downloadSpeed, m_writeSpeed);
    return m_downloadSpeed > 0 ? m_downloadSpeed : m_writeSpeed;
}

void THttpDownloadTask::GetRequest(THttpDownloadRequest& out) const
{
    out.request = m_request;
    out.filePath = m_filePath;
    out.startOffset = m_startOffset;
}

void THttpDownloadTask::Start()
{
    // Nothing sets the status back to idle, so a task starts once. Carrying on after a stop takes
    // a new task with a start offset.
    if (m_status != HttpDownloadIdle)
        return;
    SetStatus(HttpDownloadStarting);
    if (m_info.acceptRanges.compare(QLatin1String("bytes"), Qt::CaseInsensitive) != 0)
        return SetError(HttpDownloadNoRangeSupport);
    if (m_info.contentLength <= 0)
        return SetError(HttpDownloadNoLength);
    if (m_startOffset < 0 || m_startOffset >= m_info.contentLength)
        return SetError(HttpDownloadBadStartOffset);
    if (!RoomForTheRest())
        return SetError(HttpDownloadDiskFull);
    // Last of the checks, because with offset 0 it empties an existing file, which an earlier
    // refusal leaves untouched.
    if (!CheckFileAtStart())
        return;
    m_downloaded = m_startOffset;
    SetStatus(HttpDownloadDownloading);
    m_timer.start();
    RequestNextBlock();
}

// A length the drive cannot hold is refused before the first range, not after the disk is full.
bool THttpDownloadTask::RoomForTheRest() const
{
    const qint64 free = FreeBytes(m_filePath);
    if (free < 0)
        return true; // unknown: the writes will tell
    QFileInfo file(m_filePath);
    // A fresh start empties the file first, which frees its bytes.
    const qint64 freed = m_startOffset == 0 && file.isFile() ? file.size() : 0;
    // With a length of 100, offset 0, 85 free and an old file of 20, the 105 available are enough.
    return m_info.contentLength - m_startOffset <= free + freed;
}

bool THttpDownloadTask::CheckFileAtStart()
{
    QFile file(m_filePath);
    if (m_startOffset == 0) {
        // WriteOnly creates the file or cuts it to nothing, so the first block lands at position
        // 0.
        if (!file.open(QIODevice::WriteOnly)) {
            SetError(HttpDownloadOpenFailed);
            return false;
        }
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        SetError(HttpDownloadOpenFailed);
        return false;
    }
    // Blocks are added from m_startOffset on; a shorter file would get a gap and a longer one an
    // overlap.
    if (file.size() != m_startOffset) {
        SetError(HttpDownloadSizeMismatch);
        return false;
    }
    return true;
}

void THttpDownloadTask::Stop()
{
    // A range waiting to be asked again ends like one in flight.
    const bool waiting = m_retryTimer.isActive();
    m_retryTimer.stop();
    // Set before the abort, as OnDownloadFinished reads it to report the stop. If a writer is
    // still busy, OnWriteFinished reports it instead. Blocks left in m_queue are not written.
    SetStatus(HttpDownloadStopping);
    if (m_downloader->IsBusy())
        m_downloader->Abort();
    else if (waiting && !m_writer)
        SetStatus(HttpDownloadStopped);
}

bool THttpDownloadTask::IsTransferring() const
{
    // A failure that is not final still counts: after a network error the status stays
    // HttpDownloadFailed while ranges are asked again, and can go from there straight to finished.
    return !m_final && (m_status == HttpDownloadDownloading || m_status == HttpDownloadFailed);
}

void THttpDownloadTask::RequestNextBlock()
{
    if (m_downloader->IsBusy() || m_retryTimer.isActive() || !IsTransferring())
        return;
    const qint64 lastBlock = m_blockSize;
    // One second's worth of the slower side. Until both speeds are measured this is 0, and the
    // lower bound below makes it 1024 bytes.
    m_blockSize = m_downloadSpeed < m_writeSpeed ? m_downloadSpeed : m_writeSpeed;
    // Small ranges overstate the speed (a throttled server sends its first piece at once), so a
    // range grows at most fourfold, which keeps a slow server's range near a second.
    if (lastBlock > 0)
        m_blockSize = qMin(m_blockSize, lastBlock * kMaxGrowth);
    m_blockSize = qBound(kMinBlock, m_blockSize, kMaxBlock);
    // Applied after the bounds, since the rest may be under the minimum: at 9500 of 10000 bytes it
    // is 500, asked as bytes=9500-9999.
    m_blockSize = qMin(m_blockSize, m_info.contentLength - m_downloaded);
    if (m_blockSize <= 0)
        return;
    m_blockFirst = m_downloaded;
    m_blockLast = m_downloaded + m_blockSize - 1;
    m_blockEnd = -1;
    QNetworkRequest request = m_request;
    request.setRawHeader(QByteArrayLiteral("Range"),
                         QStringLiteral("bytes=%1-%2").arg(m_blockFirst).arg(m_blockLast).toLatin1());
    // If the file has changed, the server then sends the whole new file with a 200 instead of a
    // range that would not fit the bytes already on disk.
    if (IsStrongETag(m_info.eTag))
        request.setRawHeader(QByteArrayLiteral("If-Range"), m_info.eTag.toLatin1());
    m_downloader->SetRequest(request);
    // One byte past the range asked for fails the block.
    m_downloader->SetMaxBody(m_blockSize);
    m_downloader->Start();
}

// Empty when the reply is the range asked for, else the reason it is not.
QString THttpDownloadTask::CheckBlockReply(const QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 200) {
        const QString eTag = QString::fromLatin1(reply->rawHeader("ETag"));
        // Only a differing tag proves a change. A 200 with the same tag is handled as a failed
        // range and asked again.
        m_remoteChanged = IsStrongETag(m_info.eTag) && eTag != m_info.eTag;
        return QStringLiteral("whole file instead of a range");
    }
    if (status != 206)
        return QStringLiteral("status %1").arg(status);
    if (!THttpFileRequest::IsIdentityBody(reply))
        return QStringLiteral("encoded body");
    static const QRegularExpression pattern(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+)$"));
    const QString range = QString::fromLatin1(reply->rawHeader("Content-Range")).trimmed();
    const QRegularExpressionMatch match = pattern.match(range);
    const qint64 first = match.captured(1).toLongLong();
    const qint64 last = match.captured(2).toLongLong();
    // The range may end early but must start where asked and name the known total. Asked for
    // 0-1023 of 9000, "bytes 0-511/9000" is accepted; m_blockEnd becomes 511 and the next range
    // starts at 512.
    if (!match.hasMatch() || first != m_blockFirst || last < first || last > m_blockLast
        || match.captured(3).toLongLong() != m_info.contentLength)
        return QStringLiteral("Content-Range ") + range;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != last - first + 1)
        return QStringLiteral("Content-Length %1 for ").arg(length.toLongLong()) + range;
    m_blockEnd = last;
    return QString();
}

void THttpDownloadTask::OnDownloadFinished(QNetworkReply::NetworkError err, QString strErr, int statusCode,
                                           QByteArray data, int msElapsed)
{
    Q_UNUSED(msElapsed)
    if (err == QNetworkReply::OperationCanceledError) {
        qInfo() << "THttpDownloadTask::OnDownloadFinished"
                << "operation canceled";
        if (m_status == HttpDownloadStopping && !m_writer)
            SetStatus(HttpDownloadStopped);
        return;
    }
    // The body must fill the range the headers promised: 0 to 511 takes 512 bytes. Anything else
    // becomes an error, so a cut-off block is never queued.
    if (err == QNetworkReply::NoError && data.size() != m_blockEnd - m_blockFirst + 1) {
        err = QNetworkReply::ProtocolFailure;
        strErr = QStringLiteral("body of %1 bytes").arg(data.size());
        data.clear();
    }
    // Comes before the general error branch, which would keep asking for a file that no longer
    // exists in that form.
    if (m_remoteChanged) {
        qWarning() << "THttpDownloadTask::OnDownloadFinished"
                   << "file changed on the server" << m_info.url;
        m_remoteChanged = false;
        return SetFinalError(HttpDownloadRemoteChanged);
    }
    if (err != QNetworkReply::NoError) {
        qWarning() << "THttpDownloadTask::OnDownloadFinished"
                   << "download package failed" << err << strErr << statusCode << "retry";
        // Only the first failure is announced; later ones find the status already failed and just
        // wait for the next try.
        if (m_status == HttpDownloadDownloading)
            SetError(HttpDownloadNetworkError);
        RetryLater();
    } else if (data.isEmpty()) {
        qWarning() << "THttpDownloadTask::OnDownloadFinished"
                   << "data isEmpty";
    } else if (IsTransferring()) {
        m_retryDelayMs = 1000;
        m_downloaded += data.size();
        m_downloadSpeed = Speed(data.size(), m_downloader->GetElapsedNs(), m_downloadSpeed);
        m_queue.append(data);
    }
    if (m_status == HttpDownloadStopping && !m_writer)
        return SetStatus(HttpDownloadStopped);
    // Runs after a failed range too, so queued blocks are still written during the pause. The
    // active retry timer keeps RequestNextBlock from asking early.
    OnDownloadOrWriteBlockFinished();
}

void THttpDownloadTask::RetryLater()
{
    if (!IsTransferring())
        return;
    // The waits are 1, 2, 4, 8 and then 10 seconds each; a good block sets the delay back to 1
    // second.
    m_retryTimer.start(m_retryDelayMs);
    m_retryDelayMs = qMin(m_retryDelayMs * 2, kMaxRetryDelayMs);
}

void THttpDownloadTask::OnDownloadOrWriteBlockFinished()
{
    if (!IsTransferring())
        return;
    if (m_downloaded < m_info.contentLength) {
        if (!m_writer && !m_queue.isEmpty())
            StartWriter();
    } else if (!m_writer) {
        // Finished means that everything has been received, no writer is busy and no block is
        // waiting.
        if (m_queue.isEmpty()) {
            qDebug() << "THttpDownloadTask::OnDownloadOrWriteBlockFinished"
                     << "download finished in" << m_timer.elapsed() << "ms";
            return SetStatus(HttpDownloadFinished);
        }
        StartWriter();
    }
    // With two blocks waiting the network pauses until the disk catches up; the next finished
    // write leads back here.
    if (!m_downloader->IsBusy() && m_queue.size() < 2)
        RequestNextBlock();
}

void THttpDownloadTask::StartWriter()
{
    if (m_queue.isEmpty() || m_writer)
        return;
    // The offset is the length the file must have by now. One writer at a time, fed from the front
    // of the queue, keeps the blocks in order.
    m_writer = new THttpDownloadWriter(m_filePath, m_queue.takeFirst(), m_startOffset + m_written);
    m_writer->moveToThread(m_writerThread);
    connect(m_writer, &THttpDownloadWriter::WriteFinished, this, &THttpDownloadTask::OnWriteFinished);
    // Queued, so the write runs on the writer's thread and not here. Start is looked up by name
    // and must remain a slot or invokable.
    QMetaObject::invokeMethod(m_writer, "Start", Qt::QueuedConnection);
}

void THttpDownloadTask::OnWriteFinished(bool ok, qlonglong bytesWritten, int msElapsed)
{
    Q_UNUSED(msElapsed)
    THttpDownloadWriter* writer = qobject_cast<THttpDownloadWriter*>(sender());
    // Ignores a signal from anything but the current writer.
    if (!writer || writer != m_writer)
        return;
    const THttpDownloadWriter::EResult result = writer->GetResult();
    const int errorNumber = writer->GetErrorNumber();
    m_writeSpeed = Speed(bytesWritten, writer->GetElapsedNs(), m_writeSpeed);
    // The written block's buffer goes back to the downloader while ranges are still to come. It
    // has to be taken before the writer is given up for deletion.
    if (ok && m_downloaded < m_info.contentLength)
        m_downloader->RecycleBody(writer->TakeData());
    writer->deleteLater();
    m_writer = nullptr;
    if (ok) {
        m_written += bytesWritten;
        emit TaskProgress(m_id, m_startOffset + m_written, m_info.contentLength);
        if (m_status == HttpDownloadStopping)
            return SetStatus(HttpDownloadStopped);
        return OnDownloadOrWriteBlockFinished();
    }
    // Checked before the disk is blamed. Trying again cannot help once the file's length is not
    // what this task left.
    if (result == THttpDownloadWriter::SizeMismatch) {
        qWarning() << "THttpDownloadTask::OnWriteFinished"
                   << "file changed by another writer" << m_filePath;
        return SetFinalError(HttpDownloadSizeMismatch);
    }
    const qint64 free = FreeBytes(m_filePath);
    qWarning() << "THttpDownloadTask::OnWriteFinished"
               << "write failed" << m_filePath << "errno" << errorNumber << "free" << free;
    const bool full = TFileWrite::IsDiskFull(errorNumber) || (free >= 0 && free <= kDiskFullBytes);
    SetFinalError(full ? HttpDownloadDiskFull : HttpDownloadWriteFailed);
}

void THttpDownloadTask::SetFinalError(EHttpDownloadError error)
{
    // Set first, so that whatever the abort below triggers finds IsTransferring false and neither
    // asks for nor writes more.
    m_final = true;
    m_retryTimer.stop();
    m_queue.clear();
    if (m_downloader->IsBusy())
        m_downloader->Abort();
    SetError(error);
}

void THttpDownloadTask::SetStatus(EHttpDownloadStatus status)
{
    m_status = status;
    // No further range will be read into it.
    if (m_final || status == HttpDownloadFinished || status == HttpDownloadStopped)
        m_downloader->DropSpareBody();
    // Sent last, when the task's state is complete: a listener may ask for the error or remove the
    // task from here.
    emit TaskStatusChanged(m_id, status);
}

void THttpDownloadTask::SetError(EHttpDownloadError error)
{
    // Stored before the status goes out, so a listener that reacts to the failure reads the
    // matching error.
    m_error = error;
    SetStatus(HttpDownloadFailed);
}
