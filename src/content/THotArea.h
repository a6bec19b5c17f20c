#pragma once

#include "content/THotAreaCurvePoint.h"

#include <QPainterPath>
#include <QVector>

// One hot area of a page: the code suffix it belongs to and its closed outlines.
struct THotArea {
    int code = 0;
    int reserved = 0;
    QVector<QVector<THotAreaCurvePoint>> paths;

    // A closed curve: cubic segments from point to point (previous controlOut, this
    // controlIn), closed by a segment back to the first point.
    static QPainterPath CurvePath(const QVector<THotAreaCurvePoint>& curve);
    // Every path of the area in one painter path.
    QPainterPath Outline() const;
};
