#pragma once

#include "content/records/TZavGoodsInfo.h"

#include <QObject>
#include <QString>

// Where the local goods manager gets the shop's goods records. This one knows no records:
// it answers a record with only the goods id and never reports an update. The goods-information
// cache takes its place once it exists.
class TGoodsInfoSource : public QObject
{
    Q_OBJECT
public:
    explicit TGoodsInfoSource(QObject* parent = nullptr);

    // The cached record (only the goods id set when none is cached); may start a fetch.
    virtual TZavGoodsInfo GetGoodsInfo(const QString& goodsId);

signals:
    void SigGoodsInfoUpdated(TZavGoodsInfo goodsInfo);
};
