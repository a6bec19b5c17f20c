#pragma once

#include "content/records/TZavGoodsInfo.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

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
    // Each id's cached record, an empty record for one not known yet; may start a fetch of all.
    virtual QMap<QString, TZavGoodsInfo> GetGoodsInfo(const QStringList& goodsIds);

signals:
    void SigGoodsInfoUpdated(TZavGoodsInfo goodsInfo);
    // The records the cache changed at once.
    void SigGoodsInfoListUpdated(QList<TZavGoodsInfo> goodsInfos);
};
