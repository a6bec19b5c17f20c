/*
 * Adapts the PDF viewer to the player page's plug-in interface. Play and Stop are passed on to the
 * viewer, while the result of opening also arrives through the page view's sigOpenFlag and is sent
 * on as Shown or Failed. Play toggling and hot-area hiding do nothing here.
 */
#include "pdf/TZavPdfViewerWidget.h"

#include "pdf/TPdfReaderWidget.h"
#include "pdf/TPdfViewer.h"

#include <QVBoxLayout>

TZavPdfViewerWidget::TZavPdfViewerWidget(QStackedWidget* parent) : TPlayItemWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    viewer = new TPdfViewer(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(viewer);
    // The reader shows its own failure page; the player page only hears how the book went.
    connect(viewer->PageView(), &TPdfReaderWidget::sigOpenFlag, this, [this](bool open) {
        if (open)
            emit Shown();
        else
            emit Failed(QString());
    });
}

TZavPdfViewerWidget::~TZavPdfViewerWidget()
{
    // Deleted here rather than by QWidget's destructor, so signals the viewer sends while closing
    // still meet a complete plug-in. A deleted child leaves its parent's list, so it is not
    // deleted twice.
    delete viewer;
}

QStringList TZavPdfViewerWidget::SupportedFormats()
{
    return {QStringLiteral("pdf")};
}

bool TZavPdfViewerWidget::Play(const QString& url, qint64 size)
{
    Q_UNUSED(size)
    return viewer->Open(url);
}

void TZavPdfViewerWidget::TogglePlay() {}

bool TZavPdfViewerWidget::Stop()
{
    viewer->CloseViewer();
    return true;
}

int TZavPdfViewerWidget::GetType()
{
    return 7;
}

void TZavPdfViewerWidget::HideHotArea() {}

void TZavPdfViewerWidget::Reserved(int a, int b, int c, int d, int e)
{
    Q_UNUSED(a)
    Q_UNUSED(b)
    Q_UNUSED(c)
    Q_UNUSED(d)
    Q_UNUSED(e)
}
