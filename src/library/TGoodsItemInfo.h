#pragma once

#include <QString>

struct TCloudGoodsInfo;
struct TLocalGoodsInfo;

// One row of the goods views: storage 1 for a goods of the account, 6 for a local file.
struct TGoodsItemInfo {
    int storage = 0;
    int zavType = 0;
    QString goodsId;
    QString filePath;
    QString cover;
    QString name;
    QString shopName;
    QString author;
    QString versionText;
    QString sizeText;
    QString timeText;
    bool selected = false; // the view keeps its selection here

    static TGoodsItemInfo FromCloud(const TCloudGoodsInfo& cloud);
    // The shop's names win when the file has a valid goods record.
    static TGoodsItemInfo FromLocal(const TLocalGoodsInfo& local);
};
