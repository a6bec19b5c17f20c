/*
 * Carries one goods file through a chain of asynchronous steps: goods record, download request,
 * size probe, ranged transfer and the move onto the target. Each answer leaves the task in a
 * resting state, and no step starts the next one by itself, so whoever listens to the status
 * signal must call Continue again. The HTTP manager is shared by all tasks, so its signals are
 * matched by m_httpTaskId, where 0 means that no transfer is owned. Stopping is asynchronous too:
 * Pausing and Removing last until the manager reports the stop.
 */
#include "library/TZavDownloadTask.h"

#include "app/TNetworkErrorHelper.h"
#include "content/TZavFileNamingRules.h"
#include "library/TDownloadSideFile.h"
#include "library/THttpDownloadInfoFetcher.h"
#include "library/THttpDownloadManager.h"
#include "library/TZavDownloadInfoFetcher.h"
#include "library/TZavGoodsInfoFetcher.h"
#include "platform/PlainFiles.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// Codes of the step that failed.
constexpr int kGoodsInfoFailed = 2;
constexpr int kRequestFailed = 3;
constexpr int kProbeFailed = 5;
constexpr int kTransferFailed = 6;
// Added to the HTTP error value to form the message code, so an error value of 4 would look up
// "304".
constexpr int kHttpErrorBase = 300;

QString DownloadMessage(const QString& code)
{
    return TNetworkErrorHelper::Instance()->GetErrorMessage(TNetworkErrorHelper::DownloadCategory(), code);
}

} // namespace

// Nothing is requested here; the first Continue does that. The HTTP manager's signals arrive for
// every transfer, so both slots filter by id.
TZavDownloadTask::TZavDownloadTask(const TZavDownloadTaskInfo& info, QObject* parent) : QObject(parent), m_info(info)
{
    qRegisterMetaType<EZavDownloadStatus>("EZavDownloadStatus");
    // Set at once so that GetGoodsInfo names the goods even before the shop's record has come.
    m_goodsInfo.goodsId = info.goodsId;
    THttpDownloadManager* http = THttpDownloadManager::Instance();
    connect(http, &THttpDownloadManager::ProgressChanged, this, &TZavDownloadTask::OnDownloadProgress);
    connect(http, &THttpDownloadManager::StatusChanged, this, &TZavDownloadTask::OnDownloadStatusChanged);
}

TZavDownloadTask::~TZavDownloadTask()
{
    // Left behind, the ranged task would be handed to the next task of the same file while its
    // transfer still ran for nobody.
    EndHttpTask();
    // The probe has no parent, so it is deleted here. The QPointer is null once the probe has gone
    // by deleteLater, and deleting null does nothing.
    delete m_probe.data();
}

// States with a step under way, and the final ones, fall to the default branch, so a repeated call
// cannot start a step twice.
void TZavDownloadTask::Continue()
{
    switch (m_status) {
    case ZavDownloadNew:
        RequestGoodsInfo();
        break;
    case ZavDownloadGoodsInfoReady:
        RequestDownload();
        break;
    case ZavDownloadRequested:
    case ZavDownloadPaused:
        // A paused task already has its URL but is probed again, so the resume decision compares
        // the partial file with the remote file as it is now.
        GetDownloadInfo();
        break;
    case ZavDownloadReady:
        Download();
        break;
    case ZavDownloadFailed:
        // SetFailed makes the weight 1.0, which allows a restart from the download request. A
        // Failed state set by SetStatus alone leaves the weight as it was.
        if (m_restartWeight != 0.0)
            RequestDownload();
        break;
    default:
        break;
    }
}

void TZavDownloadTask::Pause()
{
    if (m_status == ZavDownloadDownloading) {
        // Set before StopTask, because the stop report is read by this status: Pausing leads to
        // Paused, Removing to Removed.
        SetStatus(ZavDownloadPausing);
        THttpDownloadManager::Instance()->StopTask(m_httpTaskId);
    } else if (m_status == ZavDownloadReady) {
        // No transfer runs yet in Ready, so there is no stop to wait for.
        SetStatus(ZavDownloadPaused);
    }
}

void TZavDownloadTask::Remove()
{
    switch (m_status) {
    case ZavDownloadDownloading:
        SetStatus(ZavDownloadRemoving);
        THttpDownloadManager::Instance()->StopTask(m_httpTaskId);
        break;
    case ZavDownloadGoodsInfoReady:
    case ZavDownloadRequested:
    case ZavDownloadReady:
    case ZavDownloadPaused:
    case ZavDownloadFailed:
        // Deleted before the announcement, so listeners of Removed find the files already handled.
        DeletePartialFiles();
        SetStatus(ZavDownloadRemoved);
        break;
    default:
        break;
    }
}

void TZavDownloadTask::SetFailed(int code, const QString& text)
{
    // Code and text are stored before the signal, because a directly connected slot may read them
    // at once. They are not cleared by a later restart, so they describe the task only while it is
    // Failed.
    m_errorCode = code;
    m_errorString = text;
    m_restartWeight = 1.0;
    SetStatus(ZavDownloadFailed);
}

// A directly connected slot runs inside the emit and may call Continue there. Steps therefore
// store their results before they set a resting state.
void TZavDownloadTask::SetStatus(EZavDownloadStatus status)
{
    m_status = status;
    emit SigStatusChanged(status);
}

qint64 TZavDownloadTask::GetSpeed() const
{
    return m_status == ZavDownloadDownloading ? THttpDownloadManager::Instance()->GetTaskSpeed(m_httpTaskId) : 0;
}

bool TZavDownloadTask::IsActive() const
{
    // Pausing and Removing still count, since the transfer exists until its stop is reported.
    return m_status == ZavDownloadDownloading || m_status == ZavDownloadPausing || m_status == ZavDownloadRemoving;
}

bool TZavDownloadTask::IsHeld() const
{
    return !m_info.autoContinue
           && (m_status == ZavDownloadNew || m_status == ZavDownloadGettingGoodsInfo
               || m_status == ZavDownloadGoodsInfoReady);
}

bool TZavDownloadTask::IsStopping() const
{
    return m_status == ZavDownloadPausing || m_status == ZavDownloadPaused || m_status == ZavDownloadRemoving
           || m_status == ZavDownloadRemoved;
}

void TZavDownloadTask::RequestGoodsInfo()
{
    // Set before the fetch, so another Continue in the meantime does nothing.
    SetStatus(ZavDownloadGettingGoodsInfo);
    auto* fetcher = new TZavGoodsInfoFetcher(this);
    connect(fetcher, &TZavGoodsInfoFetcher::SigFinished, this, &TZavDownloadTask::OnGetGoodsInfoDone);
    fetcher->Fetch(m_info.goodsId);
}

void TZavDownloadTask::OnGetGoodsInfoDone(QMap<QString, TZavGoodsInfo> mapGoodsInfo)
{
    // The fetcher is still inside its own emit, so it may only be deleted later. A direct call has
    // no sender.
    if (sender())
        sender()->deleteLater();
    const auto found = mapGoodsInfo.constFind(m_info.goodsId);
    if (found == mapGoodsInfo.constEnd()) {
        // A failed request and a reply without this id both arrive as a map that lacks it; a
        // record with an empty id gets its own message below.
        SetFailed(kGoodsInfoFailed, DownloadMessage(QStringLiteral("201")));
    } else if (found->goodsId.isEmpty()) {
        SetFailed(kGoodsInfoFailed, DownloadMessage(QStringLiteral("202")));
    } else {
        m_goodsInfo = found.value();
        // Possible only now, because the partial file's name is derived from the record's file
        // name.
        m_bytesOnDevice = PartialBytesOnDevice();
        SetStatus(ZavDownloadGoodsInfoReady);
    }
}

// What an earlier run left on the pen of this goods file; shown while a restored download waits
// for the user. Whether the transfer continues from there is decided when it starts.
qint64 TZavDownloadTask::PartialBytesOnDevice() const
{
    QString partial;
    if (!TZavFileNamingRules::SaveFilePath(m_info.deviceDownloadPath, m_info.goodsId, m_goodsInfo.zavFileName, nullptr,
                                           &partial))
        return 0;
    const QFileInfo file(partial);
    return file.isFile() ? file.size() : 0;
}

// Step 2, the download request.
void TZavDownloadTask::RequestDownload()
{
    SetStatus(ZavDownloadRequesting);
    auto* fetcher = new TZavDownloadInfoFetcher(this);
    connect(fetcher, &TZavDownloadInfoFetcher::SigFinished, this, &TZavDownloadTask::OnFileUrlDone);
    fetcher->Fetch(m_info.goodsId, m_info.deviceId, m_info.deviceMediaFormat, m_info.userId);
}

void TZavDownloadTask::OnFileUrlDone(QString zavFileUrl, TZavGoodsInfo goodsInfo)
{
    Q_UNUSED(goodsInfo)
    auto* fetcher = qobject_cast<TZavDownloadInfoFetcher*>(sender());
    // An empty URL means the request failed; the fetcher's own text is then preferred to the
    // general message.
    const QString fetcherError = fetcher ? fetcher->GetErrorString() : QString();
    if (fetcher)
        fetcher->deleteLater();
    const QString fallback = DownloadMessage(QStringLiteral("203"));
    if (zavFileUrl.isEmpty()) {
        SetFailed(kRequestFailed, fetcherError.isEmpty() ? fallback : fetcherError);
        return;
    }
    if (!TZavFileNamingRules::SaveFilePath(m_info.deviceDownloadPath, m_info.goodsId, m_goodsInfo.zavFileName,
                                           &m_filePath, &m_downloadingPath)) {
        SetFailed(kRequestFailed, fallback);
        return;
    }
    // Drops the length and other values of an earlier probe; until the next one only the URL is
    // known.
    m_httpInfo = THttpDownloadInfo();
    m_httpInfo.url = zavFileUrl;
    SetStatus(ZavDownloadRequested);
}

void TZavDownloadTask::GetDownloadInfo()
{
    SetStatus(ZavDownloadGettingInfo);
    auto* probe = new THttpDownloadInfoFetcher;
    // Remembered so that the destructor can end a probe still under way.
    m_probe = probe;
    connect(probe, &THttpDownloadInfoFetcher::GetHttpDownloadInfoDone, this, &TZavDownloadTask::OnGetDownloadInfoDone);
    probe->Fetch(m_httpInfo.url);
}

void TZavDownloadTask::OnGetDownloadInfoDone(bool ok, THttpDownloadInfo info)
{
    if (sender())
        sender()->deleteLater();
    // A late answer must not overwrite a pause or removal. The range test depends on the declared
    // order of the status values.
    if (m_status >= ZavDownloadPausing && m_status <= ZavDownloadRemoved)
        return;
    if (!ok) {
        SetFailed(kProbeFailed, DownloadMessage(QStringLiteral("205")));
        return;
    }
    // A file of another size than the shop's record is not the goods file.
    if (m_goodsInfo.zavFileSize > 0 && info.contentLength != m_goodsInfo.zavFileSize) {
        qWarning() << "TZavDownloadTask::OnGetDownloadInfoDone"
                   << "size" << info.contentLength << "is not the record's" << m_goodsInfo.zavFileSize;
        SetFailed(kProbeFailed, DownloadMessage(QStringLiteral("205")));
        return;
    }
    // Reached with the record's exact size, or with any length when the record gives no size. From
    // here the probe's URL is the one used.
    m_httpInfo = info;
    SetStatus(ZavDownloadReady);
}

// Continues a partial file only for the same remote file it was started from.
qint64 TZavDownloadTask::ResumeOffset() const
{
    const QFileInfo partial(m_downloadingPath);
    // With a length of 1000, a partial file of 400 bytes may continue at 400, while one of 1000 or
    // more starts again at 0.
    if (!partial.isFile() || partial.size() >= m_httpInfo.contentLength)
        return 0;
    return TDownloadSideFile::Matches(SideFilePath(), m_httpInfo) ? partial.size() : 0;
}

void TZavDownloadTask::Download()
{
    SetStatus(ZavDownloadDownloading);
    THttpDownloadRequest request;
    request.request = QNetworkRequest(QUrl(m_httpInfo.url));
    request.filePath = m_downloadingPath;
    request.startOffset = ResumeOffset();
    // The side file describes the remote file and is written before the first byte, so a later run
    // can tell what the partial bytes belong to. When resuming, the existing one has just matched
    // and is kept.
    if (request.startOffset == 0 && !TDownloadSideFile::Write(SideFilePath(), m_httpInfo)) {
        SetFailed(kTransferFailed, QString());
        return;
    }
    THttpDownloadManager* http = THttpDownloadManager::Instance();
    m_httpTaskId = http->CreateTask(request, m_httpInfo);
    if (m_httpTaskId == 0) {
        SetFailed(kTransferFailed, QString());
        return;
    }
    // Progress starts at the resume offset, so a continued download does not appear to begin at 0.
    m_bytesDownloaded = request.startOffset;
    m_bytesTotal = m_httpInfo.contentLength;
    emit SigProgressChanged(m_bytesDownloaded, m_bytesTotal);
    // Started last, when the id is stored, so that signals raised during the start already pass
    // the id filter.
    http->StartTask(m_httpTaskId);
}

void TZavDownloadTask::OnDownloadProgress(uint id, qlonglong bytesDownloaded, qlonglong bytesTotal)
{
    // The test for 0 drops signals that arrive after EndHttpTask.
    if (id == 0 || id != m_httpTaskId)
        return;
    m_bytesDownloaded = bytesDownloaded;
    m_bytesTotal = bytesTotal;
    emit SigProgressChanged(bytesDownloaded, bytesTotal);
}

void TZavDownloadTask::OnDownloadStatusChanged(uint id, EHttpDownloadStatus status)
{
    if (id == 0 || id != m_httpTaskId)
        return;
    qDebug() << "TZavDownloadTask::OnDownloadStatusChanged" << id << status;
    if (status == HttpDownloadFailed) {
        // Read first, because EndHttpTask removes the HTTP task that holds the error.
        const EHttpDownloadError error = THttpDownloadManager::Instance()->GetTaskError(id);
        EndHttpTask();
        if (error == HttpDownloadRemoteChanged)
            DeletePartialFiles(); // the next run starts from 0
        // The two local disk errors have texts of their own; the others are looked up by number.
        if (error == HttpDownloadDiskFull)
            SetFailed(kTransferFailed, tr("No enough space"));
        else if (error == HttpDownloadWriteFailed)
            SetFailed(kTransferFailed, tr("Connection exception, please connect again"));
        else
            SetFailed(kTransferFailed, DownloadMessage(QString::number(error + kHttpErrorBase)));
    } else if (status == HttpDownloadFinished) {
        EndHttpTask();
        PutInPlace();
    } else if (status == HttpDownloadStopped) {
        EndHttpTask();
        // The stop report is the same for both requests, so the status set beforehand tells
        // whether to keep the partial file or delete it.
        if (m_status == ZavDownloadPausing) {
            SetStatus(ZavDownloadPaused);
        } else if (m_status == ZavDownloadRemoving) {
            DeletePartialFiles();
            SetStatus(ZavDownloadRemoved);
        }
    }
}

// The target is always either the old file or the whole new one; a failure keeps the partial file.
void TZavDownloadTask::PutInPlace()
{
    const QFileInfo partial(m_downloadingPath);
    if (m_goodsInfo.zavFileSize > 0 && partial.size() != m_goodsInfo.zavFileSize) {
        qWarning() << "TZavDownloadTask::OnDownloadStatusChanged"
                   << "finished size" << partial.size() << "is not the record's" << m_goodsInfo.zavFileSize;
        // A file of the wrong size is deleted so it cannot be resumed, whereas a failed move below
        // keeps the complete bytes.
        DeletePartialFiles();
        SetFailed(kTransferFailed, DownloadMessage(QStringLiteral("205")));
        return;
    }
    if (!platform::MoveFileOver(QFile::encodeName(m_downloadingPath).toStdString(),
                                QFile::encodeName(m_filePath).toStdString())) {
        qWarning() << "TZavDownloadTask::OnDownloadStatusChanged"
                   << "rename fail,possible opened,keep downloadingPath";
        SetFailed(kTransferFailed, DownloadMessage(QStringLiteral("206")));
        return;
    }
    // Removed only after the move, since until then it still describes an existing partial file.
    TDownloadSideFile::Remove(SideFilePath());
    SetStatus(ZavDownloadSucceeded);
}

void TZavDownloadTask::DeletePartialFiles()
{
    // Both paths stay empty until the download request has succeeded. The side file's path comes
    // from the target path, hence the separate test.
    if (!m_downloadingPath.isEmpty())
        QFile::remove(m_downloadingPath);
    if (!m_filePath.isEmpty())
        TDownloadSideFile::Remove(SideFilePath());
}

void TZavDownloadTask::EndHttpTask()
{
    if (m_httpTaskId == 0)
        return;
    const uint id = m_httpTaskId;
    // Cleared before the removal, so signals raised by it are ignored and a nested call returns
    // early.
    m_httpTaskId = 0;
    THttpDownloadManager::Instance()->RemoveTask(id);
}

QString TZavDownloadTask::SideFilePath() const
{
    return TDownloadSideFile::PathFor(m_filePath);
}
