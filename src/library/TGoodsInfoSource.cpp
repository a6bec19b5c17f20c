#include "library/TGoodsInfoSource.h"

TGoodsInfoSource::TGoodsInfoSource(QObject* parent)
    : QObject(parent)
{
}

TZavGoodsInfo TGoodsInfoSource::GetGoodsInfo(const QString& goodsId)
{
    TZavGoodsInfo info;
    info.goodsId = goodsId;
    return info;
}
