/*
 * Passes an image's address to an embedded TZavImageFrame, which does the loading; pausing and
 * stopping have nothing to do here.
 */
#include "player/TZavImageViewerWidget.h"

#include "player/TZavImageFrame.h"

#include <QVBoxLayout>

TZavImageViewerWidget::TZavImageViewerWidget(QStackedWidget* parent) : TPlayItemWidget(parent)
{
    m_frame = new TZavImageFrame(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_frame);
}

// Deleting the frame also tears down the shared image view manager, so that happens here and not
// later in the base's cleanup.
TZavImageViewerWidget::~TZavImageViewerWidget()
{
    delete m_frame;
}

QStringList TZavImageViewerWidget::SupportedFormats()
{
    return {QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("gif"),  QStringLiteral("jpeg"),
            QStringLiteral("icon"), QStringLiteral("bmp"),  QStringLiteral("tiff"), QStringLiteral("tif"),
            QStringLiteral("tga"),  QStringLiteral("exif"), QStringLiteral("pcx")};
}

// The result of OpenImage is not used: true says that the request was passed on, not that an image
// appeared.
bool TZavImageViewerWidget::Play(const QString& url, qint64 size)
{
    Q_UNUSED(size)
    m_frame->OpenImage(url);
    return true;
}

void TZavImageViewerWidget::TogglePlay() {}

// The shown image stays.
bool TZavImageViewerWidget::Stop()
{
    return true;
}

int TZavImageViewerWidget::GetType()
{
    return 3;
}

void TZavImageViewerWidget::Reserved(int a, int b, int c, int d, int e)
{
    Q_UNUSED(a)
    Q_UNUSED(b)
    Q_UNUSED(c)
    Q_UNUSED(d)
    Q_UNUSED(e)
}
