#pragma once

#include "content/records/TLocalGoodsInfo.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

// The local goods list: file path to record, shared between the GUI thread, which changes it,
// and the player thread, which queries it. Every access takes one mutex; queries copy what they
// return while holding it.
class TLocalGoodsList
{
public:
    using TFilter = std::function<bool(const TLocalGoodsInfo&)>;
    // True when the first record comes before the second.
    using TOrder = std::function<bool(const TLocalGoodsInfo&, const TLocalGoodsInfo&)>;

    bool Contains(const QString& path) const;
    void Insert(const TLocalGoodsInfo& info);
    // False when the path was not listed.
    bool Remove(const QString& path, TLocalGoodsInfo* removed = nullptr);
    // False when the list was empty.
    bool Clear();
    // Gives the goods record to the listed files among paths; their number.
    int SetGoodsInfo(const QStringList& paths, const TZavGoodsInfo& goodsInfo);

    // Walks the list in path order and inserts each kept record before the first record that
    // does not come before it, found by halving.
    int Query(QList<TLocalGoodsInfo>& result, const TFilter& filter, const TOrder& order) const;
    int Count(const TFilter& filter) const;
    // Goods ids of the kept records that have one, in path order (one per file).
    int GetGoodsIds(QStringList& goodsIds, const TFilter& filter) const;
    int GetGoodsFileCount(const QString& goodsId) const;

private:
    mutable std::mutex m_mutex;
    QMap<QString, TLocalGoodsInfo> m_goods;
};
