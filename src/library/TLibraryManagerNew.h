#pragma once

#include "content/records/TLocalGoodsInfo.h"
#include "device/EDeviceStatus.h"
#include "library/TLocalGoodsManager.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class TZavCode;

// The goods library's front: drives the local goods from the device status, merges change
// signals into one SigUpdated 100 ms after the last change of a burst, and answers which local
// files hold a printed code. Created on the GUI thread; other threads only query it.
class TLibraryManagerNew : public QObject
{
    Q_OBJECT
public:
    using TFilter = TLocalGoodsManager::TFilter;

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

signals:
    void SigUpdated();

public slots:
    void OnDeviceStatusChanged(EDeviceStatus status);
    void OnInitLocalGoods();
    void OnUninitLocalGoods();
    void OnLocalGoodsUpdated();
    void OnUpdateTimer();

private:
    void WatchDownloadFolder(const QString& dirPath);

    // Held from construction, so queries from other threads never touch the instance holder.
    TLocalGoodsManager* const m_local;
    QTimer m_updateTimer;
};
