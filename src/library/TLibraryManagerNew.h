#pragma once

#include "content/records/TLocalGoodsInfo.h"
#include "device/EDeviceStatus.h"
#include "library/ELoginStatus.h"
#include "library/TCloudGoodsManager.h"
#include "library/TGoodsItemInfo.h"
#include "library/TLocalGoodsManager.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class TZavCode;

// The goods library's front: drives the local goods from the device status and the cloud goods
// from the login status, merges change signals into one SigUpdated 100 ms after the last change
// of a burst, answers which local files hold a printed code, and builds the goods views' rows.
// Created on the GUI thread; other threads only ask for the local files of a code.
class TLibraryManagerNew : public QObject
{
    Q_OBJECT
public:
    using TFilter = TLocalGoodsManager::TFilter;
    using TCloudFilter = TCloudGoodsManager::TFilter;

    TLibraryManagerNew();
    ~TLibraryManagerNew() override;

    static TLibraryManagerNew* Instance();
    // Deletes the library, which stops every monitor, then ends the local goods' parse thread.
    static void Shutdown();

    // The order of every local query: later modification first.
    static bool LatestFirst(const TLocalGoodsInfo& a, const TLocalGoodsInfo& b);
    static TFilter CodeFilter(const TZavCode& code);
    // Records whose container kind has a bit in the mask (1 ".zav", 2 ".zozu").
    static TFilter TypeMaskFilter(int typeMask);

    void AddDownloadDir(const QString& dirPath);
    bool IsGoodsLocal(const QString& goodsId) const;
    // Latest first; timed in the log. Any thread.
    int QueryLocalGoodsInfo(QList<TLocalGoodsInfo>& result, const TFilter& filter) const;
    // The local files that hold the code, latest first.
    int QueryLocalGoodsInfo(QList<TLocalGoodsInfo>& result, const TZavCode& code) const;
    int CountLocalGoods(const TFilter& filter) const;
    // The files whose goods record is complete, latest first (timed).
    int QueryValidGoods(QList<TLocalGoodsInfo>& result) const;

    // Fetches the cloud goods again when an account is logged in with a ready pen.
    void RefreshCloudGoods();
    // Later record time first; timed in the log. GUI thread.
    int QueryCloudGoodsInfo(QList<TCloudGoodsInfo>& result, const TCloudFilter& filter) const;
    int CountCloudGoods(const TCloudFilter& filter) const;
    // The account's bought goods that no task downloads and no local file holds.
    TCloudFilter AwaitingFilter() const;
    int CountAwaitingGoods() const;
    // Later record time first (timed).
    int QueryAwaitingGoods(QList<TCloudGoodsInfo>& result) const;
    // The goods views' rows: storage mask 1 cloud goods, 2 or 4 local files; type masks 1 ".zav",
    // 2 ".zozu". Local rows come first, then the account's goods not present locally.
    int QueryGoodsItemCount(int storageMask, int cloudTypeMask, int localTypeMask) const;
    int QueryGoodsItemInfo(QList<TGoodsItemInfo>& result, int storageMask, int cloudTypeMask, int localTypeMask) const;

signals:
    void SigUpdated();

public slots:
    void OnDeviceStatusChanged(EDeviceStatus status);
    void OnLoginStatusChanged(ELoginStatus status);
    void OnInitLocalGoods();
    void OnUninitLocalGoods();
    void OnInitCloudGoods();
    void OnUninitCloudGoods();
    void OnLocalGoodsUpdated();
    void OnCloudGoodsUpdated();
    void OnUpdateTimer();

private:
    void WatchDownloadFolder(const QString& dirPath);
    void RestartUpdateTimer();
    QStringList LocalGoodsIds(int localTypeMask) const;

    // Held from construction, so queries from other threads never touch the instance holder.
    TLocalGoodsManager* const m_local;
    TCloudGoodsManager* const m_cloud;
    QTimer m_updateTimer;
};
