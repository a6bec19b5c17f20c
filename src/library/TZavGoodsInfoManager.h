#pragma once

#include "library/TGoodsInfoSource.h"

#include <QMap>
#include <QString>
#include <QStringList>

class TZavGoodsInfoFetcher;

// The process-wide cache of the shop's goods records: a lookup answers at once from the cache
// and fetches the ids again; fresh records arrive by SigGoodsInfoUpdated and
// SigGoodsInfoListUpdated. An entry, once made, stays. GUI thread only.
class TZavGoodsInfoManager : public TGoodsInfoSource
{
    Q_OBJECT
public:
    static TZavGoodsInfoManager* Instance();
    // The manager when it has been made, else null; makes nothing.
    static TZavGoodsInfoManager* Existing();
    static void Shutdown();
    ~TZavGoodsInfoManager() override;

    void GetGoodsInfo(const QString& goodsId, TZavGoodsInfo* out);
    void GetGoodsInfo(const QStringList& goodsIds, QMap<QString, TZavGoodsInfo>* out);
    void GetCachedGoodsInfo(const QString& goodsId, TZavGoodsInfo* out) const;
    void FetchGoodsInfo(const QStringList& goodsIds);

    // The local goods' seam.
    TZavGoodsInfo GetGoodsInfo(const QString& goodsId) override;
    QMap<QString, TZavGoodsInfo> GetGoodsInfo(const QStringList& goodsIds) override;

public slots:
    void OnFetchGoodsInfoFinished(QMap<QString, TZavGoodsInfo> mapGoodsInfo);

private:
    TZavGoodsInfoManager();
    TZavGoodsInfo& Entry(const QString& goodsId);

    QMap<QString, TZavGoodsInfo> m_cache;
    TZavGoodsInfoFetcher* m_fetcher = nullptr;
};
