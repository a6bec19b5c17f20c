/*
 * Shows a document from disk or from an address, choosing the viewer by suffix. A local file is
 * opened directly; an address becomes a download task held in m_task, whose progress reports lead
 * to ShowDownloadedData once all bytes are in. Letting go of m_task, by DropTask or on completion,
 * makes further reports of that task count for nothing.
 */
#include "player/TZavTextViewerWidget.h"

#include "library/TDownloadManager.h"
#include "library/TPlayerDownloadTask.h"
#include "player/TTextViewerMainWindow.h"
#include "player/TextDocumentRoute.h"

#include <QDebug>
#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>

TZavTextViewerWidget::TZavTextViewerWidget(QStackedWidget* parent) : TPlayItemWidget(parent)
{
    m_viewer = new TTextViewerMainWindow(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_viewer);
}

TZavTextViewerWidget::~TZavTextViewerWidget()
{
    // Without this a held download would run on with nobody left to take its data.
    DropTask();
    delete m_viewer;
}

QStringList TZavTextViewerWidget::SupportedFormats()
{
    return {QStringLiteral("txt"),  QStringLiteral("doc"),  QStringLiteral("docx"),
            QStringLiteral("xls"),  QStringLiteral("xlsx"), QStringLiteral("ppt"),
            QStringLiteral("pptx"), QStringLiteral("mmp"),  QStringLiteral("mmpx")};
}

bool TZavTextViewerWidget::Play(const QString& url, qint64 size)
{
    Q_UNUSED(size)
    m_currentPath = url;
    if (QFileInfo(url).isFile())
        return OpenLocalFile(url);
    DropTask();
    TDownloadManager* downloads = TDownloadManager::Instance();
    // The empty path goes with the data being read from the task itself at the end.
    TPlayerDownloadTask* task = downloads->CreateTask(url, QString(), true);
    m_task = task;
    connect(task, &TPlayerDownloadTask::downloadProgress, this, &TZavTextViewerWidget::OnDownloadProgress);
    downloads->StartTask(task, true);
    qDebug() << "download file";
    return true;
}

// A held download is ended too, so an old item never shows during a later one.
void TZavTextViewerWidget::DropTask()
{
    if (m_task)
        TDownloadManager::Instance()->RemoveTask(m_task);
    m_task = nullptr;
}

void TZavTextViewerWidget::TogglePlay() {}

bool TZavTextViewerWidget::Stop()
{
    m_viewer->hide();
    DropTask();
    CloseOfficeDocuments();
    return true;
}

int TZavTextViewerWidget::GetType()
{
    return 7;
}

void TZavTextViewerWidget::HideHotArea() {}

void TZavTextViewerWidget::Reserved(int a, int b, int c, int d, int e)
{
    Q_UNUSED(a)
    Q_UNUSED(b)
    Q_UNUSED(c)
    Q_UNUSED(d)
    Q_UNUSED(e)
}

bool TZavTextViewerWidget::OpenLocalFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix().toUpper() == QLatin1String("TXT"))
        return m_viewer->OpenText(path);
    return OpenOfficeFile(path);
}

// Only the held task's own reports count; a finished task is left to the download manager,
// which ends it after its final state.
void TZavTextViewerWidget::OnDownloadProgress(qlonglong byteReceive, qlonglong byteTotal)
{
    auto* task = qobject_cast<TPlayerDownloadTask*>(sender());
    if (!task || task != m_task || byteTotal == 0)
        return;
    // Whole percents, rounded down: 999 of 1000 bytes give 99 and wait, 1000 give 100 and pass.
    // The zero total was sorted out above, as it would divide by zero.
    if (byteReceive * 100 / byteTotal < 100)
        return;
    // Released before showing, so that a later DropTask leaves the finished task alone and a
    // second report of 100 percent is ignored.
    m_task = nullptr;
    ShowDownloadedData(task->GetData());
}

bool TZavTextViewerWidget::ShowDownloadedData(const QByteArray& data)
{
    // Taking the URL's path first drops a query, so "book.docx?id=3" still yields "docx".
    const QString suffix = QFileInfo(QUrl(m_currentPath).path()).suffix();
    if (suffix.toUpper() == QLatin1String("TXT")) {
        show();
        return m_viewer->OpenData(data);
    }
    hide();
    return OpenOfficeDocument(data, suffix.toLower());
}
