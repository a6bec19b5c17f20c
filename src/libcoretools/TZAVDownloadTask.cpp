/*
 * Downloads one file as a chain of requests on an event loop. StartTask sends a request, the first
 * data or the end of the answer makes Decide choose its use, WriteStep appends the body, and
 * OnFinished either follows a redirect or lets Conclude restart, pause, fail or verify. The count
 * of received bytes must match the size of the file on disk, since the next range request starts
 * from it. Two flags close the task: one is set from outside and silences it, the other is set by
 * its own final state.
 */
#include "libcoretools/TZAVDownloadTask.h"

#include "libcoretools/TZAVDir.h"
#include "libcoretools/TZAVMD5Impl.h"
#include "libcoretools/TZAVResumeRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace {
constexpr qint64 kReadBytes = 524288;
constexpr int kMaxRedirects = 5;
constexpr int kMaxRestarts = 100;
// A body this short is an error page, not a program or a firmware file.
constexpr quint64 kMinBytes = 19;

// The idle limit in milliseconds. A positive integer in the environment variable replaces the
// default of one minute; unset, unreadable, zero or negative values do not.
int IdleMs()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("TAVELO_TEST_DOWNLOAD_IDLE_MS", &ok);
    return ok && value > 0 ? value : 60000;
}

// One probe shared by all tasks. It starts as an empty function, which tests false and makes
// EnoughSpace ask the disk instead.
TZAVDownloadTask::TFreeSpace& FreeSpaceProbe()
{
    static TZAVDownloadTask::TFreeSpace probe;
    return probe;
}

// "bytes <first>-<last>/<length>"; false for anything else, "*" as length included.
bool ParseContentRange(const QByteArray& value, quint64& first, quint64& length)
{
    // For example, "bytes 1000-4999/5000" gives first 1000 and length 5000, and passes because the
    // last position 4999 is below the length.
    static const QRegularExpression pattern(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(value.trimmed()));
    if (!match.hasMatch())
        return false;
    bool okFirst = false;
    bool okLength = false;
    first = match.captured(1).toULongLong(&okFirst);
    length = match.captured(3).toULongLong(&okLength);
    return okFirst && okLength && match.captured(2).toULongLong() < length;
}

// The form used in log lines: the query, fragment and user info, which may carry tokens or
// passwords, are left out.
QString WithoutQuery(const QUrl& url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

bool IsWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
} // namespace

// Verify compares digests exactly, so dashes are taken out of the expected MD5 here; letter case
// is kept as given.
TZAVDownloadTask::TZAVDownloadTask(QNetworkAccessManager* manager, const QString& url, const QString& savePath,
                                   const QString& md5, quint64 offset)
    : m_manager(manager), m_url(url), m_savePath(savePath), m_md5(QString(md5).remove(QLatin1Char('-'))),
      m_received(offset)
{
    qRegisterMetaType<EZAVDownloadStatus>("EZAVDownloadStatus");
    TZAVResumeRecord record;
    // Without the validators of the earlier run a range could splice two versions of the file.
    if (offset > 0 && TZAVResumeRecord::Load(savePath, record) && record.url == url) {
        m_etag = record.etag;
        m_lastModified = record.lastModified;
        m_total = record.length;
    } else {
        m_received = 0;
    }
}

TZAVDownloadTask::~TZAVDownloadTask()
{
    // The reply belongs to the network manager, not to this object, so it has to be aborted and
    // handed back here; the file and timer are children and go with the task.
    ReleaseReply(true);
    CloseFile();
}

void TZAVDownloadTask::SetFreeSpaceProbe(TFreeSpace probe)
{
    FreeSpaceProbe() = std::move(probe);
}

void TZAVDownloadTask::Report(EZAVDownloadStatus state)
{
    // Only the outside flag is tested, not Done(): End has already set m_terminal when it reports
    // the final state through here.
    if (!m_ended.load())
        emit SigStateChanged(state);
}

// A final state: the request ends, and nothing restarts or reports afterwards.
void TZAVDownloadTask::End(EZAVDownloadStatus state)
{
    m_terminal = true;
    ReleaseReply(true);
    CloseFile();
    m_running.store(false);
    Report(state);
}

void TZAVDownloadTask::StartTask()
{
    if (Done())
        return;
    if (m_savePath.trimmed().isEmpty())
        return Report(EZAVDownloadStatus::EmptySavePath);
    if (m_running.load())
        return Report(EZAVDownloadStatus::Running);
    // Set before any work so that a second StartTask stops at the check above. Each path that ends
    // a request clears it again, or no restart could get through.
    m_running.store(true);
    m_paused = false;
    const QNetworkRequest request = BuildRequest();
    QDir().mkpath(QFileInfo(m_savePath).absolutePath());
    CloseFile();
    delete m_file;
    // The file is only named here and opened by the first WriteStep, so an answer that is refused
    // never opens it.
    m_file = new QFile(m_savePath, this);
    ReleaseReply(true);
    m_use = EUse::Undecided;
    m_reply = m_manager ? m_manager->get(request) : nullptr;
    // Not a final state: the running flag is cleared and the task can be started again.
    if (!m_reply) {
        m_running.store(false);
        return Report(EZAVDownloadStatus::RequestFailed);
    }
    connect(m_reply, &QNetworkReply::readyRead, this, &TZAVDownloadTask::OnReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &TZAVDownloadTask::OnFinished);
    connect(m_reply, SIGNAL(error(QNetworkReply::NetworkError)), this, SLOT(OnError(QNetworkReply::NetworkError)));
    // Created on the first start rather than in the constructor, because a QTimer must be started
    // in the thread it lives in, and this slot runs on the worker.
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        m_timer->setInterval(IdleMs());
        connect(m_timer, &QTimer::timeout, this, &TZAVDownloadTask::OnTimeOut);
    }
    RestartTimer();
    Report(EZAVDownloadStatus::Running);
}

QNetworkRequest TZAVDownloadTask::BuildRequest()
{
    QNetworkRequest request{QUrl(m_url)};
    // Qt must not follow redirects itself, because FollowRedirect applies its own limit and its
    // own rules for the target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The file must hold the bytes as served, which its MD5 describes.
    request.setRawHeader("Accept-Encoding", "identity");
    const QFileInfo file(m_savePath);
    // Resuming needs a file of exactly the counted size: 1000 counted and 1000 on disk ask for
    // "bytes=1000-". With any other size the count returns to 0 and the old file is removed.
    if (file.isFile() && static_cast<quint64>(file.size()) == m_received) {
        request.setRawHeader("Range", QByteArray("bytes=") + QByteArray::number(m_received) + '-');
        // If the entity tag no longer matches, the server answers If-Range with 200 and the whole
        // body, and TakeResponse then starts the file over.
        if (!m_etag.isEmpty())
            request.setRawHeader("If-Range", m_etag.toLatin1());
        if (!m_lastModified.isEmpty())
            request.setRawHeader("Unless-Modified-Since", m_lastModified.toLatin1());
        return request;
    }
    m_received = 0;
    request.setRawHeader("Range", "bytes=0-");
    QFile::remove(m_savePath);
    return request;
}

void TZAVDownloadTask::OnReadyRead()
{
    if (!m_reply || Done())
        return;
    RestartTimer();
    if (m_use == EUse::Undecided)
        Decide();
    // Done is tested again because Decide ends the task when the disk is too small.
    if (m_use == EUse::Write && !Done())
        WriteStep();
    else if (m_use == EUse::Refuse && m_reply)
        m_reply->abort(); // its body is never written, so it is not read either
}

void TZAVDownloadTask::Decide()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) {
        m_use = EUse::Redirect;
        return;
    }
    // With all 1000 of 1000 bytes on disk the request asks for "bytes=1000-", which no server can
    // satisfy. The 416 that follows then means complete, not failed.
    const bool completeOnDisk = m_received > 0 && m_received == m_total
                                && static_cast<quint64>(QFileInfo(m_savePath).size()) == m_received;
    if (status == 416 && completeOnDisk) {
        m_use = EUse::Complete;
        return;
    }
    if (!TakeResponse(status)) {
        m_use = EUse::Refuse;
        return;
    }
    m_use = EUse::Write;
    // Saved before the first byte is written, so an interrupted download leaves a record that
    // describes the bytes on disk.
    SaveRecord();
    m_firstData = false;
    if (!EnoughSpace())
        End(EZAVDownloadStatus::DiskFull);
}

// Takes the length and validators of an answer that may be written; false for any other.
bool TZAVDownloadTask::TakeResponse(int status)
{
    if (status == 200) {
        // A whole body: the file starts over, described by this answer's own validators.
        m_etag = QString::fromLatin1(m_reply->rawHeader("ETag"));
        m_lastModified = QString::fromLatin1(m_reply->rawHeader("Last-Modified"));
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        // Without a Content-Length the total is 0: WriteStep then writes nothing and Conclude
        // fails the download as too short.
        m_total = length.isValid() ? length.toULongLong() : 0;
        m_received = 0;
        m_truncate = true;
        return true;
    }
    quint64 first = 0;
    quint64 length = 0;
    // The range must begin exactly at the counted size, since its bytes will be appended there.
    if (status != 206 || !ParseContentRange(m_reply->rawHeader("Content-Range"), first, length) || first != m_received)
        return false;
    // Only the first accepted answer may supply missing validators; later ones keep those already
    // held, which belong to the bytes on disk.
    if (m_firstData && m_etag.isEmpty() && m_lastModified.isEmpty()) {
        m_etag = QString::fromLatin1(m_reply->rawHeader("ETag"));
        m_lastModified = QString::fromLatin1(m_reply->rawHeader("Last-Modified"));
    }
    m_total = length;
    m_truncate = false;
    return true;
}

bool TZAVDownloadTask::EnoughSpace() const
{
    // Both values are unsigned, so the comparison keeps the subtraction from wrapping. With 1000
    // of 5000 bytes received, 4000 must be free, and exactly 4000 is enough.
    const quint64 toCome = m_total > m_received ? m_total - m_received : 0;
    const quint64 free = FreeSpaceProbe() ? FreeSpaceProbe()(m_savePath) : TZAVDir::GetDiskFreeSpaceW(m_savePath);
    return free >= toCome;
}

void TZAVDownloadTask::SaveRecord() const
{
    TZAVResumeRecord record;
    record.url = m_url;
    record.etag = m_etag;
    record.lastModified = m_lastModified;
    record.length = m_total;
    record.md5 = m_md5;
    record.Save(m_savePath);
}

bool TZAVDownloadTask::OpenFile()
{
    // Unbuffered writes go straight to the system, so a full disk shows as a short write at once
    // and the file size keeps up with the count.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered
                                     | (m_truncate ? QIODevice::Truncate : QIODevice::Append);
    // Truncation applies to one opening only; a later one must append to what was written.
    m_truncate = false;
    return m_file->open(mode);
}

void TZAVDownloadTask::WriteStep()
{
    if (!m_reply)
        return;
    if (!m_file->isOpen() && !OpenFile())
        return End(EZAVDownloadStatus::OpenFileFailed);
    while (m_received < m_total) {
        // Takes the smallest of the block size, the bytes waiting and the bytes missing. With
        // 900000 of 1000000 received and 200000 waiting, it reads 100000, so the file never grows
        // past the announced length.
        const qint64 wanted = qMin<qint64>(qMin<qint64>(kReadBytes, m_reply->bytesAvailable()),
                                           static_cast<qint64>(m_total - m_received));
        if (wanted <= 0)
            break;
        const QByteArray data = m_reply->read(wanted);
        const qint64 written = data.isEmpty() ? 0 : m_file->write(data);
        if (written != data.size()) {
            // A short write is not counted: the file is cut back to what was counted.
            const bool full = m_file->error() == QFileDevice::ResourceError;
            m_file->resize(static_cast<qint64>(m_received));
            return End(full ? EZAVDownloadStatus::DiskFull : EZAVDownloadStatus::OpenFileFailed);
        }
        m_received += static_cast<quint64>(written);
    }
    emit SigProgress(m_received, m_total);
}

void TZAVDownloadTask::OnFinished()
{
    if (m_timer)
        m_timer->stop();
    if (!m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An answer without a body, such as many redirects, never triggers OnReadyRead, so it is
    // decided here. Status 0 means that no HTTP answer came, and the use stays undecided.
    if (!Done() && m_use == EUse::Undecided && status != 0)
        Decide();
    // After a followed redirect m_reply already belongs to the new request, so nothing below may
    // touch it.
    if (!Done() && m_use == EUse::Redirect && FollowRedirect())
        return;
    if (!Done() && m_use == EUse::Write)
        WriteStep();
    if (Done()) {
        ReleaseReply(false);
        CloseFile();
        m_running.store(false);
        return;
    }
    if (status < 200 || status > 299)
        qWarning().noquote() << QStringLiteral("TZAVDownloadTask::OnFinished download task status code: %1, err:%2")
                                    .arg(status)
                                    .arg(static_cast<int>(m_reply->error()));
    // All three steps must come before Conclude: it may call StartTask, which refuses while the
    // running flag is set, and it may remove or hash the file, which must be closed by then.
    ReleaseReply(false);
    CloseFile();
    m_running.store(false);
    Conclude();
}

bool TZAVDownloadTask::FollowRedirect()
{
    // The count is never reset, so the limit covers the whole life of the task, restarts included.
    if (m_redirects > kMaxRedirects) {
        qWarning() << "TZAVDownloadTask::OnFinished redirect count reach 5,stop fetch.";
        return false;
    }
    const QUrl current(m_url);
    const QUrl target = current.resolved(QUrl::fromEncoded(m_reply->rawHeader("Location")));
    const bool downgrade = current.scheme().toLower() == QLatin1String("https")
                           && target.scheme().toLower() != QLatin1String("https");
    // The header itself is tested because an empty Location resolves to the current URL and would
    // pass as valid. A relative one such as "/b/file.bin" keeps the current scheme and host; going
    // from https to http is refused.
    if (m_reply->rawHeader("Location").isEmpty() || !IsWebUrl(target) || downgrade) {
        qWarning().noquote() << "TZAVDownloadTask::OnFinished redirect refused:" << WithoutQuery(target);
        return false;
    }
    qInfo().noquote() << "TZAVDownloadTask::OnFinished redirect to" << WithoutQuery(target);
    ++m_redirects;
    // The target replaces the URL for good, so later restarts go straight to it.
    m_url = target.toString(QUrl::FullyEncoded);
    ReleaseReply(false);
    CloseFile();
    m_running.store(false);
    qInfo().noquote()
        << QStringLiteral("TZAVDownloadTask::OnFinished redirect to download repeat, repeat num:%1").arg(m_redirects);
    StartTask();
    return true;
}

void TZAVDownloadTask::Conclude()
{
    if (m_use == EUse::Refuse || m_use == EUse::Redirect)
        return Fail();
    if (m_use == EUse::Complete)
        return Verify();
    // A broken transfer continues from the counted bytes, up to 100 times over the life of the
    // task. A pause is tested first, or the aborted request would be restarted at once.
    if (m_received < m_total) {
        if (m_paused)
            return Report(EZAVDownloadStatus::Paused);
        if (m_restarts < kMaxRestarts) {
            ++m_restarts;
            return StartTask();
        }
        return Fail();
    }
    if (m_total <= kMinBytes)
        return Fail();
    Verify();
}

void TZAVDownloadTask::Fail()
{
    // File and record go together, so the next attempt begins at zero.
    QFile::remove(m_savePath);
    TZAVResumeRecord::Remove(m_savePath);
    End(EZAVDownloadStatus::Failed);
}

void TZAVDownloadTask::Verify()
{
    // The record goes before the result is known: after a mismatch the file stays, but without a
    // record a new task will not resume from it.
    TZAVResumeRecord::Remove(m_savePath);
    if (m_md5.isEmpty())
        return End(EZAVDownloadStatus::Finished);
    Report(EZAVDownloadStatus::Verifying);
    QString digest;
    const bool hashed = TZAVMD5Impl::GetMD5(m_savePath, true, digest) == EZAVMD5Status::Finished;
    // A file that could not be hashed counts as a mismatch too.
    End(hashed && digest == m_md5 ? EZAVDownloadStatus::Finished : EZAVDownloadStatus::MD5Mismatch);
}

void TZAVDownloadTask::PauseTask()
{
    if (Done())
        return;
    // Set before the abort, because abort emits finished at once and Conclude reads this flag
    // inside that call.
    m_paused = true;
    if (m_reply)
        m_reply->abort();
}

void TZAVDownloadTask::StopTask()
{
    if (!Done() && m_reply)
        m_reply->abort();
}

void TZAVDownloadTask::OnTimeOut()
{
    // The file and any resume record stay on disk, so a new task can continue from them.
    if (!Done())
        End(EZAVDownloadStatus::TimeOut);
}

void TZAVDownloadTask::OnError(QNetworkReply::NetworkError code)
{
    // Only logs; Qt emits finished after an error, and OnFinished decides what follows.
    if (m_reply)
        qCritical().noquote() << "TZAVDownloadTask::OnError download file error:" << m_reply->errorString() << code;
}

void TZAVDownloadTask::ReleaseReply(bool abort)
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    // The pointer is cleared and the signals are cut before the abort, which would otherwise call
    // OnFinished from inside this method. Deletion is deferred because the caller may itself be
    // running in a slot of this reply.
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    if (abort)
        reply->abort();
    reply->deleteLater();
}

void TZAVDownloadTask::CloseFile()
{
    if (m_file && m_file->isOpen())
        m_file->close();
}

void TZAVDownloadTask::RestartTimer()
{
    if (m_timer)
        m_timer->start();
}
