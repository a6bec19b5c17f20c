#pragma once

#include "content/records/TZavCodeRange.h"

#include <QList>
#include <QString>

// The content information of one container, filled by its reader. fileType: 1 ".zav",
// 2 ".zozu", 0 by default.
struct TZavContentInfo {
    QString uuid;
    QString name;
    int fileType = 0;
    QString prefixCode;
    QString contentVersion;
    QString contentVersionName;
    QString publicationName;
    QString author;
    QString publisher;
    QString isliFlagCode;
    QString serviceCode;
    QString zavCodeLength;
    QString suffixCodeLength;
    QList<TZavCodeRange> codeRanges;
};
