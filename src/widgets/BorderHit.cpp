/*
 * Turns a mouse point into a hit code, the code into window edges, and the edges into a move or
 * resize run by the window system. No state is kept; the code is the only link. BorderHit does not
 * yield HitCaption, so callers must supply it themselves.
 */
#include "widgets/BorderHit.h"

#include <QWindow>

int BorderHit(const QPoint& point, const QSize& size, int border, int corner)
{
    const int x = point.x();
    const int y = point.y();
    const int w = size.width();
    const int h = size.height();
    int hit = HitNone;
    if (x >= 0 && x < border)
        hit = HitLeft;
    if (x >= w - border && x <= w)
        hit = HitRight;
    if (x >= 0 && y <= border)
        hit = HitTop;
    if (y >= h - border && y <= h)
        hit = HitBottom;
    if (x >= 0 && x <= border && y >= 0 && y <= border)
        hit = HitTopLeft;
    if (x >= w - border && x <= w && y >= 0 && y <= border)
        hit = HitTopRight;
    if (x >= 0 && x <= border && y >= h - border && y <= h)
        hit = HitBottomLeft;
    // In a 200 by 100 window with border 5 and corner 15, point (190, 90) misses the bands
    // starting at 195 and 95 but lies past 185 and 85, so it hits the grip.
    if (x >= w - corner && x <= w && y >= h - corner && y <= h)
        hit = HitBottomRight;
    return hit;
}

Qt::Edges BorderEdges(int hit)
{
    switch (hit) {
    case HitLeft:
        return Qt::LeftEdge;
    case HitRight:
        return Qt::RightEdge;
    case HitTop:
        return Qt::TopEdge;
    case HitBottom:
        return Qt::BottomEdge;
    case HitTopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case HitTopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case HitBottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HitBottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return Qt::Edges();
    }
}

bool StartSystemFrameAction(QWindow* window, int hit)
{
    if (!window)
        return false;
    if (hit == HitCaption)
        return window->startSystemMove();
    const Qt::Edges edges = BorderEdges(hit);
    // Codes without edges stop here, before the system is asked.
    return edges && window->startSystemResize(edges);
}
