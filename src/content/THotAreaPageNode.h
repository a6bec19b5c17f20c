#pragma once

#include "content/THotArea.h"

#include <QImage>
#include <QString>
#include <QVector>

// One printed page with its hot areas, as the container readers hand it over. pageName is the
// content's prefix code for ".zozu" pages and empty for ".zav" pages; pageNo counts from 1.
struct THotAreaPageNode {
    QString pageName;
    int pageNo = 0;
    QImage pageImage;
    QVector<THotArea> hotAreas;
};
