/*
 * A frame that lets the user resize it by its edges and maximize or restore it by a double click
 * in the title area. A press is matched to edges by HitTest and handed to the window system;
 * changes of window state are passed to OnWindowStateChanged.
 */
#include "player/TMainFrame.h"

#include <QMouseEvent>
#include <QWindow>

namespace {
constexpr int kBorder = 5;
constexpr int kCorner = 10;
} // namespace

TMainFrame::TMainFrame(QWidget* parent) : QFrame(parent) {}

bool TMainFrame::IsInTitleArea(int x, int y)
{
    // While this answers false, a double click leaves the window state as it is.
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
    const int x = point.x();
    const int y = point.y();
    const int w = size.width();
    const int h = size.height();
    Qt::Edges edges;
    // Each later match replaces the earlier one, so the corner tests must come last: (2, 2) is
    // first left, then top, and ends as top left.
    if (x >= 0 && x < kBorder)
        edges = Qt::LeftEdge;
    if (x >= w - kBorder && x <= w)
        edges = Qt::RightEdge;
    if (x >= 0 && y <= kBorder)
        edges = Qt::TopEdge;
    if (y >= h - kBorder && y <= h)
        edges = Qt::BottomEdge;
    if (x >= 0 && x <= kBorder && y >= 0 && y <= kBorder)
        edges = Qt::TopEdge | Qt::LeftEdge;
    if (x >= w - kBorder && x <= w && y >= 0 && y <= kBorder)
        edges = Qt::TopEdge | Qt::RightEdge;
    if (x >= 0 && x <= kBorder && y >= h - kBorder && y <= h)
        edges = Qt::BottomEdge | Qt::LeftEdge;
    // This corner is 10 pixels wide instead of 5: in a 400x300 frame, (392, 293) touches no edge
    // strip but still resizes from the bottom right.
    if (x >= w - kCorner && x <= w && y >= h - kCorner && y <= h)
        edges = Qt::BottomEdge | Qt::RightEdge;
    return edges;
}

void TMainFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange)
        OnWindowStateChanged(isMaximized());
    QFrame::changeEvent(event);
}

void TMainFrame::closeEvent(QCloseEvent* event)
{
    QFrame::closeEvent(event);
}

void TMainFrame::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (IsInTitleArea(event->globalX(), event->globalY())) {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    }
    QFrame::mouseDoubleClickEvent(event);
}

// Only a top-level frame hands an edge press to the system's resize.
void TMainFrame::mousePressEvent(QMouseEvent* event)
{
    if (isWindow() && !isMaximized() && !isFullScreen() && windowHandle()) {
        const Qt::Edges edges = HitTest(event->pos(), size());
        // If the system does not take over the resize, the press is handled as an ordinary one.
        if (edges && windowHandle()->startSystemResize(edges))
            return;
    }
    QFrame::mousePressEvent(event);
}

void TMainFrame::mouseMoveEvent(QMouseEvent* event)
{
    QFrame::mouseMoveEvent(event);
}
