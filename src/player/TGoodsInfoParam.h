#pragma once

#include <QList>
#include <QMetaType>

// A goods the version strip reports as chosen; the player manager clears the chosen mark of the
// candidates that hold it.
struct TGoodsInfoParam {
    qlonglong goodsId = 0;
};

Q_DECLARE_METATYPE(TGoodsInfoParam)
Q_DECLARE_METATYPE(QList<TGoodsInfoParam>)
