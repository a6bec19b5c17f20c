/*
 * Answers goods lookups from a map in memory and refreshes it through one fetcher it owns. A
 * lookup makes a placeholder entry for an unknown id, hands out what is cached and sends a
 * request; the reply later replaces the entries that differ and announces them. Callers therefore
 * get possibly old data at once and must listen to the signals for the current record.
 */
#include "library/TZavGoodsInfoManager.h"

#include "app/TInstanceHolder.h"
#include "library/TShopMapManager.h"
#include "library/TZavGoodsInfoFetcher.h"

namespace {

TInstanceHolder<TZavGoodsInfoManager> g_instance;
TZavGoodsInfoManager* g_existing = nullptr;

} // namespace

TZavGoodsInfoManager* TZavGoodsInfoManager::Instance()
{
    // The pointer is also noted in g_existing, so Existing can answer without making the manager.
    return g_instance.Get([] { return g_existing = new TZavGoodsInfoManager(); });
}

TZavGoodsInfoManager* TZavGoodsInfoManager::Existing()
{
    return g_existing;
}

void TZavGoodsInfoManager::Shutdown()
{
    // Cleared first, so Existing already answers null while the manager is being torn down.
    g_existing = nullptr;
    g_instance.Reset();
}

TZavGoodsInfoManager::TZavGoodsInfoManager() : m_fetcher(new TZavGoodsInfoFetcher(this))
{
    connect(m_fetcher, &TZavGoodsInfoFetcher::SigFinished, this, &TZavGoodsInfoManager::OnFetchGoodsInfoFinished);
}

TZavGoodsInfoManager::~TZavGoodsInfoManager() = default;

TZavGoodsInfo& TZavGoodsInfoManager::Entry(const QString& goodsId)
{
    auto it = m_cache.find(goodsId);
    if (it == m_cache.end()) {
        TZavGoodsInfo info;
        // The placeholder carries only its id until a reply fills it.
        info.goodsId = goodsId;
        it = m_cache.insert(goodsId, info);
    }
    return it.value();
}

void TZavGoodsInfoManager::GetGoodsInfo(const QString& goodsId, TZavGoodsInfo* out)
{
    const TZavGoodsInfo& entry = Entry(goodsId);
    if (out)
        *out = entry;
    m_fetcher->Fetch(goodsId);
}

void TZavGoodsInfoManager::GetGoodsInfo(const QStringList& goodsIds, QMap<QString, TZavGoodsInfo>* out)
{
    if (out)
        out->clear();
    QStringList toFetch;
    for (const QString& goodsId : goodsIds) {
        const TZavGoodsInfo& entry = Entry(goodsId);
        if (out)
            out->insert(goodsId, entry);
        // Repeated ids are requested once.
        if (!toFetch.contains(goodsId))
            toFetch.append(goodsId);
    }
    FetchGoodsInfo(toFetch);
}

void TZavGoodsInfoManager::GetCachedGoodsInfo(const QString& goodsId, TZavGoodsInfo* out) const
{
    if (!out)
        return;
    *out = m_cache.value(goodsId);
    // An unknown id yields a default record with the id filled in; no entry is made and nothing is
    // fetched.
    out->goodsId = goodsId;
}

void TZavGoodsInfoManager::FetchGoodsInfo(const QStringList& goodsIds)
{
    if (!goodsIds.isEmpty())
        m_fetcher->Fetch(goodsIds);
}

TZavGoodsInfo TZavGoodsInfoManager::GetGoodsInfo(const QString& goodsId)
{
    TZavGoodsInfo info;
    GetGoodsInfo(goodsId, &info);
    return info;
}

QMap<QString, TZavGoodsInfo> TZavGoodsInfoManager::GetGoodsInfo(const QStringList& goodsIds)
{
    QMap<QString, TZavGoodsInfo> records;
    GetGoodsInfo(goodsIds, &records);
    for (auto it = records.begin(); it != records.end(); ++it) {
        // Placeholders become entirely blank records here, id included, but keep their key in the
        // map.
        if (!it.value().IsValid())
            it.value() = TZavGoodsInfo();
    }
    return records;
}

void TZavGoodsInfoManager::OnFetchGoodsInfoFinished(QMap<QString, TZavGoodsInfo> mapGoodsInfo)
{
    QList<TZavGoodsInfo> changed;
    for (auto it = mapGoodsInfo.begin(); it != mapGoodsInfo.end(); ++it) {
        TZavGoodsInfo record = it.value();
        if (record.goodsId.isEmpty())
            continue;
        // Filled in before the comparison, so the cached entry and both signals carry the name.
        record.shopName = TShopMapManager::Instance()->GetShopName(record.shopId);
        TZavGoodsInfo& entry = Entry(record.goodsId);
        if (record == entry)
            continue;
        entry = record;
        emit SigGoodsInfoUpdated(record);
        changed.append(record);
    }
    // Sent even when nothing changed or the fetch failed, with an empty list.
    emit SigGoodsInfoListUpdated(changed);
}
