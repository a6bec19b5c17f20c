/*
 * Plays a Flash movie from disk at once, or fetches a remote one to a file and plays that.
 * StartDownload gives each fetch a number and makes it the awaited one, and OnDownloadStateChanged
 * acts only on reports bearing that number. A newer fetch or Stop thus silences an older one
 * without having to cancel it.
 */
#include "player/TZavFlashPlayerWidget.h"

#include "app/TCommonApp.h"
#include "library/TDownloadManager.h"
#include "library/TPlayerDownloadTask.h"
#include "player/TFlashPlayer.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

namespace {

bool IsRemote(const QString& url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

TZavFlashPlayerWidget::TZavFlashPlayerWidget(QStackedWidget* parent, platform::TFlashControlFactory factory)
    : TPlayItemWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    m_player = new TFlashPlayer(std::move(factory));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_player);
}

TZavFlashPlayerWidget::~TZavFlashPlayerWidget()
{
    delete m_player;
}

QStringList TZavFlashPlayerWidget::SupportedFormats()
{
    return {QStringLiteral("swf")};
}

// The name is the part of the last path section before its first dot, so "a/intro.v2.swf" gives
// "intro" without a suffix. An address ending in a slash has no such part and gets the 32 hex
// digits of its MD5 hash instead.
QString TZavFlashPlayerWidget::DownloadPathFor(const QString& url)
{
    QString name = QFileInfo(url).baseName();
    if (name.isEmpty())
        name = QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
    return QDir::toNativeSeparators(QDir(TCommonApp::Instance()->GetTempDir()).filePath(name));
}

bool TZavFlashPlayerWidget::Play(const QString& url, qint64)
{
    if (IsRemote(url))
        StartDownload(url, DownloadPathFor(url));
    else
        m_player->PlayLocalFile(url);
    // True means only that the request was taken. A failed download shows up later, as a message
    // in the player.
    return true;
}

void TZavFlashPlayerWidget::StartDownload(const QString& url, const QString& path)
{
    m_downloads.append(url);
    m_downloadPath = path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    TDownloadManager* downloads = TDownloadManager::Instance();
    TPlayerDownloadTask* task = downloads->CreateTask(url, path, true);
    // The download manager deletes an ended task on its worker thread, perhaps before its report
    // reaches this: reports are told apart by their download's number, never by their sender.
    const quint64 download = ++m_lastDownload;
    // Set before the task starts, so that even its first report finds its number awaited. Numbers
    // begin at 1, which keeps 0 free for "none".
    m_awaited = download;
    connect(task, &TPlayerDownloadTask::downloadProgress, this, &TZavFlashPlayerWidget::OnDownloadProgress);
    // With this widget as context, the lambda runs in the widget's thread although the task may
    // report from another, and the connection ends with the widget.
    connect(task, &TPlayerDownloadTask::downloadStateChanged, this,
            [this, download](DownloadState state) { OnDownloadStateChanged(download, state); });
    downloads->StartTask(task, true);
}

// Progress shows nothing; the movie is read once the last download has finished.
void TZavFlashPlayerWidget::OnDownloadProgress(qlonglong, qlonglong) {}

void TZavFlashPlayerWidget::OnDownloadStateChanged(quint64 download, DownloadState state)
{
    if (download != m_awaited)
        return;
    // Only an end state resets m_awaited; other states leave the wait as it is. On failure,
    // whatever the download left on disk is removed before the message appears.
    if (state == DownloadStateFinished) {
        m_awaited = 0;
        m_player->PlayLocalFile(m_downloadPath);
    } else if (state == DownloadStateFailed || state == DownloadStateNetworkError) {
        m_awaited = 0;
        QFile::remove(m_downloadPath);
        m_player->show();
        m_player->ShowMessage(tr("This Flash item cannot be played."));
    }
}

void TZavFlashPlayerWidget::TogglePlay()
{
    qDebug() << "PausePlay:";
    if (m_player->IsPlaying())
        m_player->Stop();
    else
        m_player->Play();
}

bool TZavFlashPlayerWidget::Stop()
{
    // A download still under way no longer starts its movie.
    m_awaited = 0;
    m_player->Unload();
    return true;
}

int TZavFlashPlayerWidget::GetType()
{
    return 4;
}

void TZavFlashPlayerWidget::HideHotArea() {}

void TZavFlashPlayerWidget::Reserved(int, int, int, int, int) {}
