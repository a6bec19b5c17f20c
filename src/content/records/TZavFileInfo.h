#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// The file half of a candidate: what the local container says about itself.
struct TZavFileLocalPart {
    QString filePath;
    QString prefixCode;
    QString goodsId; // the goods id known for the file
    qint64 fileSize = 0;
    int fileType = 0; // 1 ".zav", 2 ".zozu"
    QString contentId;
    int state = 1;
    bool preferred = false; // the candidate the player tries first
    QString contentVersion; // decimal text
    QString contentVersionName;
    QString bookName;
    QString publicationName;
    QString publisher;
};

// The shop half of a candidate; empty when the file has no valid goods record.
struct TZavFileGoodsPart {
    QString goodsId;
    QString cover;
    QString zavCode;
    int zavType = 0;
    QString name;
    double price = 0;
    QString shopId;
    QString author;
    qint64 zavFileSize = 0;
    QString versionCode; // decimal text
    QString versionInfo;
    QString zavFileName;
    QString publicationName;
};

// One candidate container file of a printed code. Storage kinds: 1 cloud, 2 computer, 4 pen;
// 6 for a record built from a local file, 7 for one built empty.
struct TZavFileInfo {
    TZavFileLocalPart localPart;
    TZavFileGoodsPart goodsPart;
    int storage = 7;

    static void AssignFilePart(TZavFileLocalPart& target, const TZavFileLocalPart& source) { target = source; }
    static void AssignGoodsPart(TZavFileGoodsPart& target, const TZavFileGoodsPart& source) { target = source; }
};

Q_DECLARE_METATYPE(TZavFileInfo)
Q_DECLARE_METATYPE(QList<TZavFileInfo>)
