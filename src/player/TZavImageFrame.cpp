/*
 * Builds the image window and links it to the one shared TImageViewManager. Images and resizes go
 * out through that manager, and its showWindow signal comes back to OnShowWindow. The manager
 * exists from the constructor to the destructor of this frame, and its users here check for null.
 */
#include "player/TZavImageFrame.h"

#include "player/TControlWidget.h"
#include "player/TImageView.h"
#include "player/TImageViewManager.h"
#include "player/TViewerSkin.h"

#include <QFileInfo>
#include <QVBoxLayout>

TZavImageFrame::TZavImageFrame(QWidget* parent) : TMainFrame(parent)
{
    setObjectName(QStringLiteral("TMainWindow"));
    setWindowFlags(Qt::FramelessWindowHint);
    // Every pack of the program folder is a viewer pack here.
    TViewerSkin skin(QStringLiteral("/ImageViewer/ui"), QString());
    skin.RegisterResources();
    skin.ApplyTo(this);
    m_view = new TImageView(this);
    m_controlBar = new TControlWidget(this);
    // Needs the view and the bar already made, and must come before the connect below, which asks
    // for the instance.
    TImageViewManager::Create(m_view, m_controlBar);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_controlBar);
    if (TImageViewManager* manager = TImageViewManager::Instance())
        connect(manager, &TImageViewManager::showWindow, this, &TZavImageFrame::OnShowWindow);
}

TZavImageFrame::~TZavImageFrame()
{
    // Runs while the view and the bar still live, since Qt deletes child widgets only after this
    // body.
    TImageViewManager::Destroy();
}

bool TZavImageFrame::OpenImage(const QString& url)
{
    if (TImageViewManager* manager = TImageViewManager::Instance())
        manager->LoadImage(url, QFileInfo(url).fileName(), QString());
    return true;
}

// The whole frame counts as title area, wherever the point lies.
bool TZavImageFrame::IsInTitleArea(int x, int y)
{
    Q_UNUSED(x)
    Q_UNUSED(y)
    return true;
}

void TZavImageFrame::OnWindowStateChanged(bool maximized)
{
    Q_UNUSED(maximized)
}

void TZavImageFrame::OnShowNormal()
{
    showNormal();
}

void TZavImageFrame::OnShowMaximized()
{
    showMaximized();
}

void TZavImageFrame::OnShowFullScreen()
{
    showFullScreen();
}

void TZavImageFrame::OnShowWindow()
{
    // Keeps a maximized window maximized, where showNormal alone would shrink it.
    if (isMaximized())
        showMaximized();
    else
        showNormal();
}

void TZavImageFrame::OnCloseClean() {}

void TZavImageFrame::resizeEvent(QResizeEvent* event)
{
    TMainFrame::resizeEvent(event);
    if (TImageViewManager* manager = TImageViewManager::Instance())
        manager->OnFrameResized();
}
