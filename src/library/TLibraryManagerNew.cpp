/*
 * Joins the local and the cloud goods behind one object. Device and login signals decide when
 * folders are watched and when the cloud list is fetched or emptied; a change in either list
 * restarts one timer, whose timeout emits SigUpdated. Queries keep no results here: they build a
 * filter and pass it to m_local or m_cloud, with an order where rows are returned. The cloud
 * filters for views and awaiting goods are built from local goods ids, so those ids are collected
 * first.
 */
#include "library/TLibraryManagerNew.h"

#include "app/TCommonApp.h"
#include "app/TInstanceHolder.h"
#include "content/records/TZavCode.h"
#include "device/TDeviceManager.h"
#include "library/TDrivePath.h"
#include "library/TLoginManager.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>

namespace {

TInstanceHolder<TLibraryManagerNew> g_instance;

constexpr int kMergeMs = 100;

const QStringList& GoodsFilters()
{
    static const QStringList filters{QStringLiteral("*.zav"), QStringLiteral("*.zozu")};
    return filters;
}

// "X:\folder" of the pen's record, as a path under the drive's folder.
QString PenGoodsFolder()
{
    TDeviceManager* devices = TDeviceManager::Instance();
    QString storagePath;
    {
        // The path is copied under the device mutex, and the lock ends before the conversion, so
        // other threads wait only for the copy.
        QMutexLocker lock(devices->GetMutex());
        storagePath = devices->GetDeviceInfo()->storagePath;
    }
    return TDrivePath::ToLocal(storagePath);
}

} // namespace

TLibraryManagerNew::TLibraryManagerNew()
    : m_local(TLocalGoodsManager::Instance()), m_cloud(TCloudGoodsManager::Instance())
{
    connect(TLoginManager::Instance(), &TLoginManager::LoginStatusChanged, this,
            &TLibraryManagerNew::OnLoginStatusChanged);
    connect(TDeviceManager::Instance(), &TDeviceManager::DeviceStatusChanged, this,
            &TLibraryManagerNew::OnDeviceStatusChanged);
    connect(m_cloud, &TCloudGoodsManager::SigUpdated, this, &TLibraryManagerNew::OnCloudGoodsUpdated);
    connect(m_local, &TLocalGoodsManager::SigUpdated, this, &TLibraryManagerNew::OnLocalGoodsUpdated);
    // A coarse timer may fire 5 % early; the merge promises its whole interval.
    m_updateTimer.setTimerType(Qt::PreciseTimer);
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(kMergeMs);
    connect(&m_updateTimer, &QTimer::timeout, this, &TLibraryManagerNew::OnUpdateTimer);
}

TLibraryManagerNew::~TLibraryManagerNew()
{
    // Disconnected first: RemoveAllMonitors emits SigUpdated when it empties the list, and that
    // would restart the timer of an object being destroyed.
    disconnect(m_local, &TLocalGoodsManager::SigUpdated, this, &TLibraryManagerNew::OnLocalGoodsUpdated);
    m_local->RemoveAllMonitors();
}

TLibraryManagerNew* TLibraryManagerNew::Instance()
{
    return g_instance.Get([] { return new TLibraryManagerNew(); });
}

void TLibraryManagerNew::Shutdown()
{
    // The library goes first, because its destructor still calls m_local, which the next line
    // shuts down.
    g_instance.Reset();
    TLocalGoodsManager::Shutdown();
}

bool TLibraryManagerNew::LatestFirst(const TLocalGoodsInfo& a, const TLocalGoodsInfo& b)
{
    return a.lastModified > b.lastModified;
}

TLibraryManagerNew::TFilter TLibraryManagerNew::CodeFilter(const TZavCode& code)
{
    // The code's texts are made once and captured, instead of once for each record the filter
    // sees.
    const TLocalGoodsInfo::TCodeTexts texts(code);
    return [texts](const TLocalGoodsInfo& info) { return info.ContainsCode(texts); };
}

TLibraryManagerNew::TFilter TLibraryManagerNew::TypeMaskFilter(int typeMask)
{
    // The file type is tested as a bit: a ".zozu" record, type 2, passes masks 2 and 3 but not 1.
    return [typeMask](const TLocalGoodsInfo& info) { return (info.fileType & typeMask) != 0; };
}

void TLibraryManagerNew::OnDeviceStatusChanged(EDeviceStatus status)
{
    // Other statuses leave the monitors as they are. A repeated DeviceReady does no harm, since
    // AddMonitorDir turns away a folder it already watches.
    if (status == DeviceReady)
        OnInitLocalGoods();
    else if (status == DeviceDisconnected)
        m_local->RemoveAllMonitors();
}

void TLibraryManagerNew::OnInitLocalGoods()
{
    const QString penFolder = PenGoodsFolder();
    // The pen's folder is watched without its subfolders, the download folders with theirs. The
    // default folder may turn up again in the history; the second request for it is then refused.
    if (!penFolder.isEmpty())
        m_local->AddMonitorDir(penFolder, GoodsFilters(), false);
    const TCommonApp* store = TCommonApp::Instance();
    WatchDownloadFolder(store->GetDefaultDownloadDir());
    for (const QString& folder : store->GetDownloadHistoryDir())
        WatchDownloadFolder(folder);
}

void TLibraryManagerNew::OnUninitLocalGoods()
{
    m_local->RemoveAllMonitors();
}

void TLibraryManagerNew::WatchDownloadFolder(const QString& dirPath)
{
    m_local->AddMonitorDir(TDrivePath::ToLocal(dirPath), GoodsFilters(), true);
}

void TLibraryManagerNew::AddDownloadDir(const QString& dirPath)
{
    WatchDownloadFolder(dirPath);
}

bool TLibraryManagerNew::IsGoodsLocal(const QString& goodsId) const
{
    // Records for which no id was found hold an empty one, so an empty argument would match all of
    // those.
    return !goodsId.isEmpty() && m_local->GetGoodsFileCount(goodsId) > 0;
}

int TLibraryManagerNew::QueryLocalGoodsInfo(QList<TLocalGoodsInfo>& result, const TFilter& filter) const
{
    QElapsedTimer clock;
    clock.start();
    // The logged time includes any wait for the list's mutex, not just the walk and the sorting.
    const int count = m_local->QueryLocalGoodsInfo(result, filter, &LatestFirst);
    qInfo() << "TLibraryManagerNew::QueryLocalGoodsInfo"
            << "used" << clock.elapsed() << "ms";
    return count;
}

int TLibraryManagerNew::QueryLocalGoodsInfo(QList<TLocalGoodsInfo>& result, const TZavCode& code) const
{
    return QueryLocalGoodsInfo(result, CodeFilter(code));
}

int TLibraryManagerNew::CountLocalGoods(const TFilter& filter) const
{
    return m_local->CountLocalGoods(filter);
}

int TLibraryManagerNew::QueryValidGoods(QList<TLocalGoodsInfo>& result) const
{
    return QueryLocalGoodsInfo(result, [](const TLocalGoodsInfo& info) { return info.goodsInfo.IsValid(); });
}

void TLibraryManagerNew::OnLocalGoodsUpdated()
{
    RestartUpdateTimer();
}

void TLibraryManagerNew::OnCloudGoodsUpdated()
{
    RestartUpdateTimer();
}

void TLibraryManagerNew::RestartUpdateTimer()
{
    // Each change starts the wait afresh: changes at 0, 60 and 120 ms give one SigUpdated at about
    // 220 ms. Changes that keep coming less than 100 ms apart put the signal off until they pause.
    m_updateTimer.stop();
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(kMergeMs);
    m_updateTimer.start();
}

void TLibraryManagerNew::OnUpdateTimer()
{
    emit SigUpdated();
}

void TLibraryManagerNew::OnLoginStatusChanged(ELoginStatus status)
{
    // The cloud goods belong to the login, so every status but this one empties them.
    if (status == LoginAccountPen)
        m_cloud->Update();
    else
        m_cloud->Clear();
}

void TLibraryManagerNew::OnInitCloudGoods()
{
    m_cloud->Update();
}

void TLibraryManagerNew::OnUninitCloudGoods()
{
    m_cloud->Clear();
}

void TLibraryManagerNew::RefreshCloudGoods()
{
    // Without this status nothing is fetched, and the list is left alone; emptying it is up to
    // OnLoginStatusChanged.
    if (TLoginManager::Instance()->GetLoginStatus() == LoginAccountPen)
        m_cloud->Update();
}

int TLibraryManagerNew::QueryCloudGoodsInfo(QList<TCloudGoodsInfo>& result, const TCloudFilter& filter) const
{
    QElapsedTimer clock;
    clock.start();
    const int count = m_cloud->QueryCloudGoodsInfo(result, filter, &TCloudGoodsManager::NewestFirst);
    qInfo() << "TLibraryManagerNew::QueryCloudGoodsInfo"
            << "used" << clock.elapsed() << "ms";
    return count;
}

int TLibraryManagerNew::CountCloudGoods(const TCloudFilter& filter) const
{
    return m_cloud->CountCloudGoods(filter);
}

TLibraryManagerNew::TCloudFilter TLibraryManagerNew::AwaitingFilter() const
{
    // Every local file counts, whatever its kind: the ids once, not a walk per goods.
    QStringList localIds;
    m_local->GetLocalGoodsIds(localIds, [](const TLocalGoodsInfo&) { return true; });
    // The ids are those of this moment. A filter kept for later would miss files listed since, so
    // the count and the query each build a new one.
    return m_cloud->AwaitingFilter(localIds);
}

int TLibraryManagerNew::CountAwaitingGoods() const
{
    return CountCloudGoods(AwaitingFilter());
}

int TLibraryManagerNew::QueryAwaitingGoods(QList<TCloudGoodsInfo>& result) const
{
    return QueryCloudGoodsInfo(result, AwaitingFilter());
}

QStringList TLibraryManagerNew::LocalGoodsIds(int localTypeMask) const
{
    QStringList ids;
    m_local->GetLocalGoodsIds(ids, TypeMaskFilter(localTypeMask));
    return ids;
}

int TLibraryManagerNew::QueryGoodsItemCount(int storageMask, int cloudTypeMask, int localTypeMask) const
{
    QElapsedTimer clock;
    clock.start();
    const QStringList localIds = LocalGoodsIds(localTypeMask);
    int count = 0;
    // Bits 2 and 4 both stand for the local files, so a mask of 6 counts them once. With 10
    // matching local files and 3 matching cloud goods, mask 7 gives 13.
    if (storageMask & (2 | 4))
        count = m_local->CountLocalGoods(TypeMaskFilter(localTypeMask));
    // localIds covers only files of the kinds in localTypeMask; the id of a goods held locally
    // just as another kind is not in it.
    if (storageMask & 1)
        count += CountCloudGoods(m_cloud->ViewsFilter(cloudTypeMask, localIds));
    qInfo() << "TLibraryManagerNew::QueryGoodsItemCount"
            << "used" << clock.elapsed() << "ms";
    return count;
}

int TLibraryManagerNew::QueryGoodsItemInfo(QList<TGoodsItemInfo>& result, int storageMask, int cloudTypeMask,
                                           int localTypeMask) const
{
    QElapsedTimer clock;
    clock.start();
    result.clear();
    const QStringList localIds = LocalGoodsIds(localTypeMask);
    // The masks are read as in QueryGoodsItemCount. A change to one method must be made in the
    // other, or the count and the number of rows drift apart.
    if (storageMask & (2 | 4)) {
        QList<TLocalGoodsInfo> local;
        QueryLocalGoodsInfo(local, TypeMaskFilter(localTypeMask));
        for (const TLocalGoodsInfo& info : qAsConst(local))
            result.append(TGoodsItemInfo::FromLocal(info));
    }
    if (storageMask & 1) {
        QList<TCloudGoodsInfo> cloud;
        QueryCloudGoodsInfo(cloud, m_cloud->ViewsFilter(cloudTypeMask, localIds));
        for (const TCloudGoodsInfo& info : qAsConst(cloud))
            result.append(TGoodsItemInfo::FromCloud(info));
    }
    qInfo() << "TLibraryManagerNew::QueryGoodsItemInfo"
            << "used" << clock.elapsed() << "ms";
    return result.size();
}
