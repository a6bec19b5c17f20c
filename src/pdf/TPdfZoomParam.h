#pragma once

#include <QMetaType>

// A zoom request: type 0 and 3 use the value, 1 fits the page width, 2 the page height.
struct TPdfZoomParam {
    double zoom = 1.0;
    int type = 0;
};

Q_DECLARE_METATYPE(TPdfZoomParam)
