#pragma once

#include <QColor>
#include <QRectF>

// One cell of the colour palette, in the pop-up's coordinates.
struct TColorCell {
    QColor color;
    QRectF rect;
};
