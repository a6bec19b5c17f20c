/*
 * Answers each request with a placeholder; the list form calls the virtual single form, so
 * overriding that serves both.
 */
#include "library/TGoodsInfoSource.h"

TGoodsInfoSource::TGoodsInfoSource(QObject* parent) : QObject(parent) {}

TZavGoodsInfo TGoodsInfoSource::GetGoodsInfo(const QString& goodsId)
{
    TZavGoodsInfo info;
    info.goodsId = goodsId;
    return info;
}

QMap<QString, TZavGoodsInfo> TGoodsInfoSource::GetGoodsInfo(const QStringList& goodsIds)
{
    QMap<QString, TZavGoodsInfo> records;
    for (const QString& goodsId : goodsIds) {
        const TZavGoodsInfo info = GetGoodsInfo(goodsId);
        // Without this, an unknown goods would carry its id.
        records.insert(goodsId, info.IsValid() ? info : TZavGoodsInfo());
    }
    return records;
}
