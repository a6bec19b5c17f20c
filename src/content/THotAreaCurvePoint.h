#pragma once

#include <QPoint>

// One point of a hot-area outline: the point on the curve and the control points of the
// segments that end and start there (stored in the containers as x3/y3, x1/y1 and x2/y2).
struct THotAreaCurvePoint {
    QPoint anchor;
    QPoint controlIn;
    QPoint controlOut;
};
