/*
 * Loads one image at a time into the view. LoadImage clears the previous image, then sends a local
 * path straight to StartScale and a web address through StartDownload, whose finished report leads
 * on to StartScale. The scale thread's result comes back to OnImageScaleFinished, which ends in
 * ShowImage or ShowFailure. Replaced work is left to end by itself: m_awaited and m_scaleThread
 * name the current download and thread, and reports from others only tidy up. The manager owns the
 * image's scene, its pixmap and the Temp files, which Reset releases.
 */
#include "player/TImageViewManager.h"

#include "app/TCommonApp.h"
#include "library/TDownloadManager.h"
#include "library/TPlayerDownloadTask.h"
#include "player/PlayerResources.h"
#include "player/TControlWidget.h"
#include "player/TImageScaleThread.h"
#include "player/TImageScene.h"
#include "player/TImageView.h"
#include "widgets/TLoadingWidget.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsSimpleTextItem>
#include <QPixmap>

TImageViewManager* TImageViewManager::s_instance = nullptr;

void TImageViewManager::Create(TImageView* view, TControlWidget* controlBar)
{
    // A second call while a manager exists is ignored, its arguments included.
    if (!s_instance)
        s_instance = new TImageViewManager(view, controlBar);
}

TImageViewManager* TImageViewManager::Instance()
{
    return s_instance;
}

void TImageViewManager::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

TImageViewManager::TImageViewManager(TImageView* view, TControlWidget* controlBar)
    : m_view(view), m_controlBar(controlBar), m_defaultScene(new TImageScene(this))
{
    ConnectControlBar(controlBar);
    connect(static_cast<TImageScene*>(m_defaultScene), &TImageScene::dragFileEnter, this,
            &TImageViewManager::OnDragFileEnter);
    m_failureText = m_defaultScene->addSimpleText(tr("This image cannot be shown."));
    m_failureText->hide();
    // The scene is only as large as the text, so the view centres the message.
    m_defaultScene->setSceneRect(m_failureText->boundingRect());
    m_view->setScene(m_defaultScene);
    m_view->ResetState();
    m_loading = NewLoadingWidget(m_view);
    m_loading->hide();
}

TImageViewManager::~TImageViewManager()
{
    // The list holds guarded pointers, so threads already deleted after finishing read as null and
    // are skipped. The others must end before m_scaledCopy is removed below, as one may still be
    // writing it.
    for (const QPointer<TImageScaleThread>& thread : qAsConst(m_threads)) {
        if (thread) {
            thread->wait();
            delete thread.data();
        }
    }
    if (m_view && m_view->scene() == m_scene)
        m_view->setScene(nullptr);
    // The scene holds a plain pointer to the pixmap, so it goes first, once the view has let go of
    // it.
    delete m_scene;
    delete m_pixmap;
    if (!m_scaledCopy.isEmpty())
        QFile::remove(m_scaledCopy);
}

void TImageViewManager::ConnectControlBar(TControlWidget* controlBar)
{
    connect(controlBar, &TControlWidget::orginalSize, this, &TImageViewManager::OnOrginalSize);
    connect(controlBar, &TControlWidget::fitSize, this, &TImageViewManager::OnFitSize);
    connect(controlBar, &TControlWidget::zoomIn, this, &TImageViewManager::OnZoomIn);
    connect(controlBar, &TControlWidget::zoomOut, this, &TImageViewManager::OnZoomOut);
    connect(controlBar, &TControlWidget::preImage, this, &TImageViewManager::OnShowPreImage);
    connect(controlBar, &TControlWidget::nextImage, this, &TImageViewManager::OnShowNextImage);
    connect(controlBar, &TControlWidget::lefetRotate, this, &TImageViewManager::OnLeftRotate);
    connect(controlBar, &TControlWidget::rightRotate, this, &TImageViewManager::OnRightRotate);
}

bool TImageViewManager::IsFailed() const
{
    // The visible failure text is itself the failed state; hiding the text clears that state.
    return m_failureText->isVisible();
}

QString TImageViewManager::TempPath(const QString& key, const QString& suffix)
{
    // The hash turns a key of any length into a fixed-length file name, and the same key gives the
    // same path: with suffix "png" the name is 32 hex digits and ".png".
    const QByteArray md5 = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex();
    return QDir(TCommonApp::Instance()->GetTempDir()).filePath(QString::fromLatin1(md5) + QLatin1Char('.') + suffix);
}

void TImageViewManager::LoadImage(QString strUrl, QString strFileName, QString strKey)
{
    // The current address asked for again while it is still listed as in flight is left running,
    // not started anew.
    if (m_inFlight.contains(strUrl) && strUrl == m_url)
        return;
    // Whatever was shown, failed or is still on its way gives way to the new image.
    if (m_loaded || IsFailed() || !m_url.isEmpty())
        Reset();
    m_failureText->hide();
    m_url = strUrl;
    m_key = strKey;
    m_fileName = strFileName;
    m_loading->show();
    m_loading->CenterIn(m_view);
    // An existing file counts as local before any scheme is looked at. What is neither a file nor
    // a web address also goes to the scale thread, whose result then settles the outcome.
    if (QFileInfo(strUrl).isFile()) {
        StartScale(strUrl);
    } else if (strUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
               || strUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        m_downloadPath = TempPath(strUrl + strKey, QFileInfo(strUrl).suffix());
        StartDownload(strUrl, m_downloadPath);
    } else {
        StartScale(strUrl);
    }
}

void TImageViewManager::StartDownload(const QString& url, const QString& path)
{
    m_inFlight.append(url);
    TDownloadManager* downloads = TDownloadManager::Instance();
    TPlayerDownloadTask* task = downloads->CreateTask(url, path, true);
    // The download manager deletes an ended task on its worker thread, perhaps before its report
    // reaches this: reports are told apart by their download's number, never by their sender.
    const quint64 download = ++m_lastDownload;
    m_awaited = download;
    // With the manager as context object, the lambda runs on the manager's thread and is
    // disconnected when the manager goes.
    connect(task, &TPlayerDownloadTask::downloadProgress, this, [this, download](qlonglong received, qlonglong total) {
        if (download == m_awaited)
            OnDownloadProgress(received, total);
    });
    connect(task, &TPlayerDownloadTask::downloadStateChanged, this, [this, download, url, path](DownloadState state) {
        if (download == m_awaited) {
            OnDownloadStateChanged(state);
        } else if (state != DownloadStateStarted) {
            // A replaced download: its file goes, unless the same address is awaited again.
            m_inFlight.removeOne(url);
            if (path != m_downloadPath)
                QFile::remove(path);
        }
    });
    downloads->StartTask(task, true);
}

void TImageViewManager::OnDownloadProgress(qlonglong received, qlonglong total)
{
    // A total of 0 is shown as 0 percent instead of dividing by it; 50 of 200 bytes gives 25.
    const int percent = total == 0 ? 0 : int(received * 100 / total);
    m_loading->ShowMessage(tr("Loading progress:%1%").arg(percent, 0, 10, QLatin1Char(' ')), true);
}

// The file is complete only once the task reports it finished, not at 100 %.
void TImageViewManager::OnDownloadStateChanged(DownloadState state)
{
    const QString url = m_url;
    m_inFlight.removeOne(url);
    if (state == DownloadStateFinished) {
        // No report is awaited from here on, so late progress cannot overwrite the parsing text.
        m_awaited = 0;
        StartScale(m_downloadPath);
    } else if (state == DownloadStateFailed || state == DownloadStateNetworkError) {
        m_awaited = 0;
        QFile::remove(m_downloadPath);
        ShowFailure();
    }
}

// A replaced thread is not waited for: it ends on its own and its result is dropped.
void TImageViewManager::StartScale(const QString& source)
{
    m_loading->ShowMessage(tr("Parsing..."), true);
    if (m_scaleThread)
        m_scaleThread = nullptr;
    // A download is its own target, while a local image gets a separate path in Temp, so the
    // user's file is not the one written to.
    QString target = m_downloadPath;
    if (target.isEmpty()) {
        m_scaledCopy = TempPath(source, QStringLiteral("png"));
        target = m_scaledCopy;
    }
    auto* thread = new TImageScaleThread(source, target);
    m_scaleThread = thread;
    m_threads.append(thread);
    // The result arrives on another thread's signal; queuing it makes the slot, which touches
    // widgets, run on the manager's thread.
    connect(thread, &TImageScaleThread::scaleFinished, this, &TImageViewManager::OnImageScaleFinished,
            Qt::QueuedConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::HighestPriority);
}

void TImageViewManager::OnImageScaleFinished(bool bSuccess, QString strUrl, QString strFilePath)
{
    m_inFlight.removeOne(strUrl);
    // After a Reset m_scaleThread is null or names a newer thread, so an outdated result ends
    // here. Its file is deleted only if it is a copy, not the source itself, and not at a path the
    // current image uses.
    if (sender() != m_scaleThread) {
        if (!strFilePath.isEmpty() && strFilePath != strUrl && strFilePath != m_downloadPath
            && strFilePath != m_scaledCopy)
            QFile::remove(strFilePath);
        return;
    }
    m_scaleThread = nullptr;
    m_loading->hide();
    if (!bSuccess) {
        // A reduced copy or a download goes; a local image of the user's stays.
        if (!strFilePath.isEmpty() && (strFilePath != strUrl || strFilePath == m_downloadPath))
            QFile::remove(strFilePath);
        ShowFailure();
        return;
    }
    ShowImage(strFilePath);
}

void TImageViewManager::ShowImage(const QString& filePath)
{
    m_loading->hide();
    m_pixmap = new QPixmap(filePath);
    if (m_pixmap->isNull()) {
        delete m_pixmap;
        m_pixmap = nullptr;
        qDebug() << "TImageViewManager::ShowImage"
                 << "not conrect image";
        if (filePath == m_downloadPath)
            QFile::remove(filePath);
        ShowFailure();
        return;
    }
    m_scene = new TImageScene;
    connect(m_scene, &TImageScene::dragFileEnter, this, &TImageViewManager::OnDragFileEnter);
    // AddMovie sizes its label from this rect, so it is set first.
    m_scene->setSceneRect(0, 0, m_pixmap->width(), m_pixmap->height());
    // This is worked out before the GIF branch frees the pixmap. Both sides must be smaller than
    // the view: an 800x400 image in an 800x600 view is not small, and FitToView gives it min(150,
    // 100) = 100.
    const bool small = m_pixmap->width() < m_view->width() && m_pixmap->height() < m_view->height();
    // For a GIF the pixmap served only to check the file and get its size; the frames are read
    // from the file by the movie.
    if (m_url.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
        delete m_pixmap;
        m_pixmap = nullptr;
        m_scene->AddMovie(filePath);
    } else {
        m_scene->SetPixmap(m_pixmap);
    }
    m_view->setScene(m_scene);
    if (small) {
        m_controlBar->ShowFitSizeBtn();
        m_view->ShowActualSize();
    } else {
        m_controlBar->ShowOrginalSizeBtn();
        m_view->FitToView();
    }
    m_loaded = true;
}

void TImageViewManager::ShowFailure()
{
    m_loading->hide();
    m_view->setScene(m_defaultScene);
    m_view->ResetState();
    m_failureText->show();
}

void TImageViewManager::Reset()
{
    // The view changes to the default scene first, so it does not show m_scene while that is
    // deleted.
    m_view->setScene(m_defaultScene);
    m_view->ResetState();
    m_failureText->hide();
    ClearCurrent();
    delete m_scene;
    m_scene = nullptr;
    delete m_pixmap;
    m_pixmap = nullptr;
    // Clearing this makes the result of a thread still running count as replaced.
    m_scaleThread = nullptr;
}

void TImageViewManager::ClearCurrent()
{
    // A download still under way no longer shows its image.
    m_awaited = 0;
    if (!m_downloadPath.isEmpty() && QFile::exists(m_downloadPath))
        QFile::remove(m_downloadPath);
    if (!m_scaledCopy.isEmpty())
        QFile::remove(m_scaledCopy);
    m_loaded = false;
    m_fileName.clear();
    m_downloadPath.clear();
    m_scaledCopy.clear();
    m_url.clear();
}

void TImageViewManager::OnFrameResized()
{
    m_loading->CenterIn(m_view);
}

void TImageViewManager::OnDragFileEnter(QString path)
{
    // A dropped item that is not a local file arrives as an empty path; folders are refused too.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    LoadImage(path, QFileInfo(path).fileName(), QString());
}

void TImageViewManager::OnOrginalSize()
{
    m_view->ShowActualSize();
}

void TImageViewManager::OnFitSize()
{
    m_view->FitToView();
}

void TImageViewManager::OnZoomIn()
{
    // The step is in percentage points of the original size: 100 becomes 105.
    m_view->ZoomBy(5);
}

void TImageViewManager::OnZoomOut()
{
    m_view->ZoomBy(-5);
}

void TImageViewManager::OnShowPreImage() {}

void TImageViewManager::OnShowNextImage() {}

void TImageViewManager::OnLeftRotate()
{
    m_view->RotateBy(-90);
}

void TImageViewManager::OnRightRotate()
{
    m_view->RotateBy(90);
}

void TImageViewManager::OnReceiveData(QString strData)
{
    Q_UNUSED(strData)
}

void TImageViewManager::OnDealWithReceiveData() {}
