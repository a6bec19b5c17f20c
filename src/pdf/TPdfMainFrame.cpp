#include "pdf/TPdfMainFrame.h"

#include <QMouseEvent>

TPdfMainFrame::TPdfMainFrame(QWidget* parent) : TMainFrame(parent) {}

// The origin is the frame's own position, in its parent's coordinates for a child frame and on
// the screen for a window, so that the move lands where the drag points.
void TPdfMainFrame::mousePressEvent(QMouseEvent* event)
{
    if (StartEdgeResize(event))
        return;
    if (IsInTitleArea(event->globalX(), event->globalY()) && !isMaximized()) {
        frameOrigin = pos();
        pressPosition = event->globalPos();
        dragging = true;
    }
    QFrame::mousePressEvent(event);
}

void TPdfMainFrame::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging)
        move(frameOrigin + (event->globalPos() - pressPosition));
    QFrame::mouseMoveEvent(event);
}

void TPdfMainFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging) {
        move(frameOrigin + (event->globalPos() - pressPosition));
        dragging = false;
        frameOrigin = QPoint();
        pressPosition = QPoint();
    }
    QFrame::mouseReleaseEvent(event);
}
