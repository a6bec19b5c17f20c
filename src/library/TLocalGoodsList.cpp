/*
 * Maps each file path to one record and answers queries by walking the whole map. The callers'
 * filter and order functions run while the mutex is held, so they must be quick and must not call
 * the list again: std::mutex is not recursive. Methods that change records report whether or how
 * many were touched, which lets the caller skip a needless change signal.
 */
#include "library/TLocalGoodsList.h"

bool TLocalGoodsList::Contains(const QString& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_goods.contains(path);
}

void TLocalGoodsList::Insert(const TLocalGoodsInfo& info)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A record already held under this path is replaced.
    m_goods.insert(info.path, info);
}

bool TLocalGoodsList::Remove(const QString& path, TLocalGoodsInfo* removed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_goods.find(path);
    if (found == m_goods.end())
        return false;
    // Copied before the erase, which destroys the record in the map.
    if (removed)
        *removed = found.value();
    m_goods.erase(found);
    return true;
}

bool TLocalGoodsList::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_goods.isEmpty())
        return false;
    m_goods.clear();
    return true;
}

int TLocalGoodsList::SetGoodsInfo(const QStringList& paths, const TZavGoodsInfo& goodsInfo)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int updated = 0;
    for (const QString& path : paths) {
        auto found = m_goods.find(path);
        // A path removed since it was noted is skipped and not counted.
        if (found == m_goods.end())
            continue;
        found->goodsInfo = goodsInfo;
        ++updated;
    }
    return updated;
}

int TLocalGoodsList::Query(QList<TLocalGoodsInfo>& result, const TFilter& filter, const TOrder& order) const
{
    result.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const TLocalGoodsInfo& info : m_goods) {
        if (!filter(info))
            continue;
        // With times 9, 7, 5 sorted latest first and another 7 to insert, the middle 7 does not
        // come before it, so hi becomes 1; 9 does, so lo becomes 1. The new record lands at index
        // 1, which puts records of equal rank in reverse path order.
        int lo = 0;
        int hi = result.size();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (order(result.at(mid), info))
                lo = mid + 1;
            else
                hi = mid;
        }
        result.insert(lo, info);
    }
    return result.size();
}

int TLocalGoodsList::Count(const TFilter& filter) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    for (const TLocalGoodsInfo& info : m_goods)
        count += filter(info) ? 1 : 0;
    return count;
}

int TLocalGoodsList::GetGoodsIds(QStringList& goodsIds, const TFilter& filter) const
{
    goodsIds.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const TLocalGoodsInfo& info : m_goods) {
        if (info.goodsInfo.HasGoodsId() && filter(info))
            goodsIds.append(info.goodsInfo.goodsId);
    }
    return goodsIds.size();
}

int TLocalGoodsList::GetGoodsFileCount(const QString& goodsId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    for (const TLocalGoodsInfo& info : m_goods)
        count += info.goodsInfo.goodsId == goodsId ? 1 : 0;
    return count;
}
