#pragma once

#include "content/THotAreaPageNode.h"

#include <QList>
#include <QMetaType>
#include <QString>

// One playable item of a play list: a stream on the local media server and where it came from.
struct TPlayerInfo {
    QString url;
    QString format;
    qint64 size = 0;
    QString zavFileName; // the container's base name
    bool bIsHotArea = false;
    THotAreaPageNode HotAreaPageNode;
    QString zavcode; // the code's 15 prefix and suffix digits
};

Q_DECLARE_METATYPE(TPlayerInfo)
Q_DECLARE_METATYPE(QList<TPlayerInfo>)
