#pragma once

#include "content/records/TZavGoodsInfo.h"

#include <QDateTime>
#include <QString>

// One goods of the account: from a pay record (source 1) or a download record (source 2).
struct TCloudGoodsInfo {
    QString goodsId;
    TZavGoodsInfo goodsInfo; // empty until the goods-information cache knows it
    int source = 0;
    QDateTime recordTime;

    bool operator==(const TCloudGoodsInfo& other) const
    {
        return goodsId == other.goodsId && goodsInfo == other.goodsInfo && source == other.source
               && recordTime == other.recordTime;
    }
    bool operator!=(const TCloudGoodsInfo& other) const { return !(*this == other); }
};
