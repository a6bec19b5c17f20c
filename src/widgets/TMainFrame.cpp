/*
 * Turns a left press near the edge into a system resize and a double click in the title area into
 * a maximize toggle. Subclasses define the title area and may react to state changes; by default
 * no point counts as title.
 */
#include "widgets/TMainFrame.h"

#include "widgets/BorderHit.h"

#include <QMouseEvent>
#include <QWindow>

namespace {
constexpr int kBorder = 5;
constexpr int kCorner = 10;
} // namespace

TMainFrame::TMainFrame(QWidget* parent) : QFrame(parent) {}

bool TMainFrame::IsInTitleArea(int x, int y)
{
    Q_UNUSED(x)
    Q_UNUSED(y)
    return false;
}

void TMainFrame::OnWindowStateChanged(bool maximized)
{
    Q_UNUSED(maximized)
}

Qt::Edges TMainFrame::HitTest(const QPoint& point, const QSize& size)
{
    return BorderEdges(BorderHit(point, size, kBorder, kCorner));
}

bool TMainFrame::StartEdgeResize(QMouseEvent* event)
{
    // An embedded frame is refused because the window handle used below belongs to a top-level
    // widget.
    if (!isWindow() || isMaximized() || isFullScreen() || event->button() != Qt::LeftButton)
        return false;
    return StartSystemFrameAction(windowHandle(), BorderHit(event->pos(), size(), kBorder, kCorner));
}

// A minimized frame is neither restored nor maximized, so it reports nothing.
void TMainFrame::changeEvent(QEvent* event)
{
    // The event arrives after the change, so isMaximized() already tells the new state.
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        OnWindowStateChanged(isMaximized());
    QFrame::changeEvent(event);
}

void TMainFrame::closeEvent(QCloseEvent* event)
{
    QFrame::closeEvent(event);
}

void TMainFrame::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The title test gets screen coordinates, so an override has to map them before comparing with
    // its own geometry.
    if (IsInTitleArea(event->globalX(), event->globalY())) {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    }
    QFrame::mouseDoubleClickEvent(event);
}

void TMainFrame::mousePressEvent(QMouseEvent* event)
{
    if (StartEdgeResize(event))
        return;
    QFrame::mousePressEvent(event);
}

void TMainFrame::mouseMoveEvent(QMouseEvent* event)
{
    QFrame::mouseMoveEvent(event);
}
