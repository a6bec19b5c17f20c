/*
 * Merges the account's pay and download records into one collection keyed by goods id, and fills
 * in the goods information as it becomes known. Update asks the record manager for both lists;
 * their answers arrive by signal in either order, add or adjust entries, and look up what the
 * information source already has. Later information comes through that source's own signal. Views
 * read the result through CountCloudGoods and QueryCloudGoodsInfo with a filter, and SigUpdated
 * tells them to query again.
 */
#include "library/TCloudGoodsManager.h"

#include "app/TInstanceHolder.h"
#include "library/TGoodsInfoSource.h"
#include "library/TGoodsMetaTypes.h"
#include "library/TPayRecordManager.h"

#include <QSet>

namespace {

TInstanceHolder<TCloudGoodsManager> g_instance;

} // namespace

TCloudGoodsManager* TCloudGoodsManager::Instance()
{
    return g_instance.Get([] { return new TCloudGoodsManager(); });
}

void TCloudGoodsManager::Shutdown()
{
    g_instance.Reset();
}

TCloudGoodsManager::TCloudGoodsManager() : m_defaultSource(new TGoodsInfoSource(this))
{
    TGoodsMetaTypes::Register();
    TPayRecordManager* records = TPayRecordManager::Instance();
    connect(records, &TPayRecordManager::SigGetPayRecordFinished, this, &TCloudGoodsManager::OnGetPayRecord);
    connect(records, &TPayRecordManager::SigGetDownloadRecordFinished, this, &TCloudGoodsManager::OnGetDownloadRecord);
    // Null selects the default source, so the manager is connected to one from the start.
    SetGoodsInfoSource(nullptr);
}

TCloudGoodsManager::~TCloudGoodsManager() = default;

void TCloudGoodsManager::SetGoodsInfoSource(TGoodsInfoSource* source)
{
    // The previous source is disconnected first; otherwise it would go on updating entries, and
    // setting the same source twice would deliver each update twice.
    if (m_source)
        disconnect(m_source, &TGoodsInfoSource::SigGoodsInfoListUpdated, this,
                   &TCloudGoodsManager::OnGoodsInfoListUpdated);
    m_source = source ? source : m_defaultSource;
    connect(m_source, &TGoodsInfoSource::SigGoodsInfoListUpdated, this, &TCloudGoodsManager::OnGoodsInfoListUpdated);
}

void TCloudGoodsManager::SetDownloadingTest(const TDownloadingTest& test)
{
    m_downloading = test;
}

bool TCloudGoodsManager::IsDownloading(const QString& goodsId) const
{
    // Without a test set, nothing counts as downloading.
    return m_downloading && m_downloading(goodsId);
}

void TCloudGoodsManager::Update()
{
    TPayRecordManager::Instance()->RequestPayRecords();
    TPayRecordManager::Instance()->RequestDownloadRecords();
}

void TCloudGoodsManager::Clear()
{
    // Clearing an empty collection sends no signal.
    if (m_cloudGoods.isEmpty())
        return;
    m_cloudGoods.clear();
    emit SigUpdated();
}

int TCloudGoodsManager::CountCloudGoods(const TFilter& filter) const
{
    int count = 0;
    for (const TCloudGoodsInfo& entry : m_cloudGoods)
        count += filter(entry) ? 1 : 0;
    return count;
}

int TCloudGoodsManager::QueryCloudGoodsInfo(QList<TCloudGoodsInfo>& result, const TFilter& filter,
                                            const TOrder& order) const
{
    result.clear();
    for (const TCloudGoodsInfo& entry : m_cloudGoods) {
        if (!filter(entry))
            continue;
        // Binary search for the insertion point, so the result stays sorted as it grows. An entry
        // goes before those it ties with: adding time 20 to 30, 20, 10 with NewestFirst tries
        // index 1, then index 0, and inserts at 1. The order must be strict, as NewestFirst is.
        int lo = 0;
        int hi = result.size();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (order(result.at(mid), entry))
                lo = mid + 1;
            else
                hi = mid;
        }
        result.insert(lo, entry);
    }
    return result.size();
}

TCloudGoodsManager::TFilter TCloudGoodsManager::ViewsFilter(int typeMask, const QStringList& excludedIds) const
{
    const QSet<QString> excluded(excludedIds.begin(), excludedIds.end());
    // The ids are copied into the filter, but the downloading test runs each time it is applied,
    // so a filter must not outlive this manager. An entry passes when it shares at least one bit
    // with typeMask; a mask of 0 passes none.
    return [this, typeMask, excluded](const TCloudGoodsInfo& entry) {
        return (entry.goodsInfo.zavType & typeMask) != 0 && !IsDownloading(entry.goodsId)
               && !excluded.contains(entry.goodsId);
    };
}

TCloudGoodsManager::TFilter TCloudGoodsManager::AwaitingFilter(const QStringList& localIds) const
{
    const QSet<QString> local(localIds.begin(), localIds.end());
    return [this, local](const TCloudGoodsInfo& entry) {
        // Only paid goods can await a download; those known solely from a download record are left
        // out.
        return entry.source == 1 && !IsDownloading(entry.goodsId) && !local.contains(entry.goodsId);
    };
}

bool TCloudGoodsManager::NewestFirst(const TCloudGoodsInfo& a, const TCloudGoodsInfo& b)
{
    return a.recordTime > b.recordTime;
}

void TCloudGoodsManager::OnGetPayRecord(QList<TPayRecord> records)
{
    QStringList goodsIds;
    for (const TPayRecord& record : records) {
        // A pay record outranks a download record: an entry already there turns to source 1 but
        // keeps its goods information and record time. Entries missing from the new list are not
        // removed; only Clear does that.
        const auto it = m_cloudGoods.find(record.goodsId);
        if (it != m_cloudGoods.end())
            it->source = 1;
        else
            m_cloudGoods.insert(record.goodsId, {record.goodsId, TZavGoodsInfo(), 1, record.PayDateTime()});
        goodsIds.append(record.goodsId);
    }
    UpdateGoodsInfo(goodsIds);
}

void TCloudGoodsManager::OnGetDownloadRecord(QList<TDownloadRecord> records)
{
    QStringList goodsIds;
    for (const TDownloadRecord& record : records) {
        // An existing entry stays as it is, so a paid one is not turned back to source 2 when the
        // download records arrive last.
        if (!m_cloudGoods.contains(record.goodsId))
            m_cloudGoods.insert(record.goodsId, {record.goodsId, TZavGoodsInfo(), 2, record.DownloadDateTime()});
        goodsIds.append(record.goodsId);
    }
    UpdateGoodsInfo(goodsIds);
}

void TCloudGoodsManager::UpdateGoodsInfo(const QStringList& goodsIds)
{
    // An empty record list changes nothing and sends no signal.
    if (goodsIds.isEmpty())
        return;
    // The cache may be shut down before the library; its records are then no longer asked.
    TGoodsInfoSource* source = m_source ? m_source.data() : m_defaultSource;
    const QMap<QString, TZavGoodsInfo> known = source->GetGoodsInfo(goodsIds);
    for (const TZavGoodsInfo& info : known) {
        const auto it = m_cloudGoods.find(info.goodsId);
        if (!info.goodsId.isEmpty() && it != m_cloudGoods.end())
            it->goodsInfo = info;
    }
    // Sent even when no information was found, because the caller may have added entries or
    // changed their source.
    emit SigUpdated();
}

void TCloudGoodsManager::OnGoodsInfoListUpdated(QList<TZavGoodsInfo> lstGoodsInfo)
{
    for (const TZavGoodsInfo& info : lstGoodsInfo) {
        // The source may report goods that are not in this account; those are skipped, not added.
        const auto it = m_cloudGoods.find(info.goodsId);
        if (it != m_cloudGoods.end())
            it->goodsInfo = info;
    }
    emit SigUpdated();
}
