#pragma once

#include "content/records/TZavCodeRange.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The goods library's record of one local goods file: the part that the goods-file parse
// tool reads out of the container. The goods library adds the goods data received from the
// server and its own operations to this record.
struct TLocalGoodsInfo
{
    QString path;
    QString uuid;
    QString name;
    int fileType = 0;  // 1 ".zav", 2 ".zozu"
    QString serviceCode;
    QString prefixCode;
    QList<TZavCodeRange> codeRanges;
    int version = 0;
    QString versionName;
    QString publicationName;
    QString author;
    QString publisher;
    qint64 fileSize = 0;
    QDateTime lastModified;
};
