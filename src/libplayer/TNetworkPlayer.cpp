#include "libplayer/TNetworkPlayer.h"

#include "libplayer/TDownloadManager.h"
#include "libplayer/TDownloadTask.h"
#include "libplayer/TNetworkFileIO.h"
#include "libplayer/av/AVPlayer.h"
#include "platform/VolumeSpace.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace libplayer {

TNetworkPlayer::TNetworkPlayer(TNetworkFileIO* input, AV::AVPlayer* player)
    : TIOPlayer(input, player), m_downloads(new TDownloadManager), m_thread(new QThread)
{
    m_thread->start(QThread::InheritPriority);
    input->SetDownloadManager(m_downloads);
    input->moveToThread(m_thread);
    connect(input, &TMediaIO::sigPrepareFinished, this, &TNetworkPlayer::OnPrepareFinished, Qt::QueuedConnection);
}

TNetworkPlayer::~TNetworkPlayer()
{
    if (m_sizeRequest)
        DropSizeRequest(m_sizeRequest);
    // The input's waits end before its thread is joined; the engine lets go of it below.
    if (m_input)
        m_input->Stop();
    m_thread->quit();
    m_thread->wait();
    ReleaseInput();
    delete m_thread;
    // Deleted here rather than later: a host may quit its event loop right after the release.
    delete m_downloads;
}

void TNetworkPlayer::Play(const QString& filePath, const QString& strSavePath, const QString& key,
                          const qint64& qFileSize)
{
    Stop();
    emit sigMediaIsLoading();
    m_url = filePath;
    m_strSavePath = strSavePath;
    m_key = key;
    m_qFileSize = qFileSize;
    if (qFileSize <= 0)
        RequestFileSize(filePath);
    else
        StartPrepare();
}

void TNetworkPlayer::RequestFileSize(const QString& url)
{
    m_sizeRequest = m_downloads->CreateTask(url, QString());
    m_sizeRequest->SetSizeProbe();
    connect(m_sizeRequest, &TDownloadTask::downloadStateChanged, this, &TNetworkPlayer::OnGetFileSizeFinished);
    m_downloads->StartTask(m_sizeRequest, false);
}

// The task lives on the download thread: it is stopped and deleted there.
void TNetworkPlayer::DropSizeRequest(TDownloadTask* task)
{
    disconnect(task, &TDownloadTask::downloadStateChanged, this, &TNetworkPlayer::OnGetFileSizeFinished);
    QMetaObject::invokeMethod(task, &TDownloadTask::Stop, Qt::QueuedConnection);
    task->deleteLater();
    if (task == m_sizeRequest)
        m_sizeRequest = nullptr;
}

void TNetworkPlayer::OnGetFileSizeFinished(libplayer::DownloadState state)
{
    if (state == DS_Started)
        return;
    auto* task = qobject_cast<TDownloadTask*>(sender());
    if (!task) {
        qDebug() << "TNetworkPlayer::OnGetFileSizeFinished"
                 << "the task is null.";
        return;
    }
    if (task->GetUrl() == m_url && !m_url.isEmpty() && task == m_sizeRequest) {
        m_sizeRequest = nullptr;
        if (state == DS_Finished) {
            m_qFileSize = task->GetTotalSize();
            StartPrepare();
        } else {
            qDebug() << "TNetworkPlayer::OnGetFileSizeFinished"
                     << "task return error,state:" << state;
            // Without a size nothing can play: say so rather than load forever.
            emit sigShowErrorInfo(TMediaIO::MissingMediaText());
        }
    } else {
        qDebug() << "TNetworkPlayer::OnGetFileSizeFinished"
                 << "return data not needed";
    }
    task->deleteLater();
}

// The media's announced length against the free space of the cache's drive, before its first
// block: a length the drive cannot hold ends here, not with a full disk.
bool TNetworkPlayer::RoomForCache() const
{
    if (m_strSavePath.isEmpty() || m_qFileSize <= 0)
        return true;
    const QFileInfo cache(m_strSavePath);
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    if (!platform::VolumeSpace(QFile::encodeName(cache.absolutePath()).toStdString(), &total, &free))
        return true; // unknown: the writes will tell
    const qint64 held = cache.isFile() ? cache.size() : 0;
    return static_cast<std::uint64_t>(qMax<qint64>(m_qFileSize - held, 0)) <= free;
}

void TNetworkPlayer::StartPrepare()
{
    if (!RoomForCache()) {
        qWarning() << "TNetworkPlayer::StartPrepare"
                   << "no room for" << m_qFileSize << "bytes beside" << m_strSavePath;
        emit sigShowErrorInfo(TMediaIO::NoSpaceText());
        return;
    }
    if (!m_thread->isRunning())
        m_thread->start(QThread::InheritPriority);
    QMetaObject::invokeMethod(m_input, "PrepareData", Qt::QueuedConnection, Q_ARG(QString, m_url),
                              Q_ARG(QString, m_key), Q_ARG(QString, m_strSavePath), Q_ARG(qlonglong, m_qFileSize));
}

void TNetworkPlayer::Stop()
{
    if (m_sizeRequest)
        DropSizeRequest(m_sizeRequest);
    m_player->stop();
    m_input->Stop();
    m_thread->quit();
    m_thread->wait();
}

void TNetworkPlayer::OnPrepareFinished(QString strUrl)
{
    StartPlaying(strUrl, "TNetworkPlayer::OnPrepareFinished");
}

} // namespace libplayer
