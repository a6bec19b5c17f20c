#pragma once

#include "content/records/TZavCodeRange.h"
#include "content/records/TZavFileInfo.h"
#include "content/records/TZavGoodsInfo.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

class TZavCode;

// The goods library's record of one local goods file: the part that the goods-file parse
// tool reads out of the container, and the shop's goods record that the goods library adds
// (only its goods id while the shop's record is not at hand).
struct TLocalGoodsInfo {
    QString path;
    QString uuid;
    QString name;
    int fileType = 0; // 1 ".zav", 2 ".zozu"
    QString serviceCode;
    QString prefixCode;
    QList<TZavCodeRange> codeRanges;
    int version = 0;
    QString versionName;
    QString publicationName;
    QString author;
    QString publisher;
    qint64 fileSize = 0;
    TZavGoodsInfo goodsInfo;
    QDateTime lastModified;

    // The texts of a code that ContainsCode compares, made once for a walk over many files.
    struct TCodeTexts {
        explicit TCodeTexts(const TZavCode& code);
        QString service; // empty for an invalid code
        QString prefix;
        QString number; // prefix and suffix digits without leading zeros
    };

    // Whether this file holds the code: same service, and the code inside one of the ranges or
    // of the file's own prefix.
    bool ContainsCode(const TZavCode& code) const;
    bool ContainsCode(const TCodeTexts& code) const;
    TZavFileInfo ToFileInfo() const;
};

// The goods half of a candidate, from the shop's record.
TZavFileGoodsPart GoodsPartOf(const TZavGoodsInfo& record);

Q_DECLARE_METATYPE(TLocalGoodsInfo*)
