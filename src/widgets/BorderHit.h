#pragma once

#include <QPoint>
#include <QSize>
#include <Qt>

class QWindow;

// What a point of a frameless window stands on, with the numbers the window system's hit test
// uses, so frames and dialogs share one answer.
enum EBorderHit {
    HitNone = 0,
    HitCaption = 2,
    HitLeft = 10,
    HitRight = 11,
    HitTop = 12,
    HitTopLeft = 13,
    HitTopRight = 14,
    HitBottom = 15,
    HitBottomLeft = 16,
    HitBottomRight = 17
};

// The border or corner a point of a window of this size lies on (HitNone inside). border is the
// width of the resize band; corner the reach of the bottom-right grip, which is wider than the
// band. Later rules win: edges, then corners.
int BorderHit(const QPoint& point, const QSize& size, int border, int corner);

// The window edges a border code stands for (none for HitNone and HitCaption).
Qt::Edges BorderEdges(int hit);

// Hands a caption hit to the system's move and a border hit to its resize; false when the code
// asks for neither or the system refuses.
bool StartSystemFrameAction(QWindow* window, int hit);
