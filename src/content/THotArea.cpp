/*
 * Turns the stored curve points of a hot area into closed painter paths.
 */
#include "content/THotArea.h"

QPainterPath THotArea::CurvePath(const QVector<THotAreaCurvePoint>& curve)
{
    QPainterPath path;
    if (curve.isEmpty())
        return path;
    path.moveTo(curve.first().anchor);
    for (int i = 1; i < curve.size(); ++i)
        path.cubicTo(curve[i - 1].controlOut, curve[i].controlIn, curve[i].anchor);
    // Without this segment the outline would stay open; a single point yields only this one, from
    // the point back to itself.
    path.cubicTo(curve.last().controlOut, curve.first().controlIn, curve.first().anchor);
    return path;
}

QPainterPath THotArea::Outline() const
{
    QPainterPath outline;
    for (const QVector<THotAreaCurvePoint>& curve : paths)
        outline.addPath(CurvePath(curve));
    return outline;
}
