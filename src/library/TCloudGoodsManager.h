#pragma once

#include "library/TCloudGoodsInfo.h"
#include "library/TDownloadRecord.h"
#include "library/TPayRecord.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class TGoodsInfoSource;

// The account's goods, one entry per goods id, from the pay records (source 1) and the download
// records (source 2), each with the shop's goods record once the goods-information source knows
// it. GUI thread only.
class TCloudGoodsManager : public QObject
{
    Q_OBJECT
public:
    using TFilter = std::function<bool(const TCloudGoodsInfo&)>;
    using TOrder = std::function<bool(const TCloudGoodsInfo&, const TCloudGoodsInfo&)>;
    using TDownloadingTest = std::function<bool(const QString& goodsId)>;

    static TCloudGoodsManager* Instance();
    static void Shutdown();
    ~TCloudGoodsManager() override;

    // Not owned; null restores the default, which knows no records.
    void SetGoodsInfoSource(TGoodsInfoSource* source);
    // Whether a goods is being downloaded onto the pen; false for every goods by default.
    void SetDownloadingTest(const TDownloadingTest& test);
    bool IsDownloading(const QString& goodsId) const;

    void Update();
    void Clear();
    int CountCloudGoods(const TFilter& filter) const;
    int QueryCloudGoodsInfo(QList<TCloudGoodsInfo>& result, const TFilter& filter, const TOrder& order) const;
    // The goods views' filter: a record of a kind in the mask, not being downloaded, not excluded.
    TFilter ViewsFilter(int typeMask, const QStringList& excludedIds) const;
    // Goods awaiting download: bought (source 1), not being downloaded, held by no local file.
    TFilter AwaitingFilter(const QStringList& localIds) const;
    // The order of every cloud query: later record time first, so an entry goes in front of
    // those of an equal time.
    static bool NewestFirst(const TCloudGoodsInfo& a, const TCloudGoodsInfo& b);

signals:
    void SigUpdated();

public slots:
    void OnGetPayRecord(QList<TPayRecord> records);
    void OnGetDownloadRecord(QList<TDownloadRecord> records);
    void OnGoodsInfoListUpdated(QList<TZavGoodsInfo> lstGoodsInfo);

private:
    TCloudGoodsManager();
    void UpdateGoodsInfo(const QStringList& goodsIds);

    QMap<QString, TCloudGoodsInfo> m_cloudGoods;
    TGoodsInfoSource* m_defaultSource = nullptr;
    QPointer<TGoodsInfoSource> m_source;
    TDownloadingTest m_downloading;
};
