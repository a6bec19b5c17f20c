#include "library/TLibraryManagerNew.h"

#include "app/TCommonApp.h"
#include "app/TInstanceHolder.h"
#include "content/records/TZavCode.h"
#include "device/TDeviceManager.h"
#include "library/TDrivePath.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>

namespace {

TInstanceHolder<TLibraryManagerNew> g_instance;

constexpr int kMergeMs = 100;

const QStringList& GoodsFilters()
{
    static const QStringList filters { QStringLiteral("*.zav"), QStringLiteral("*.zozu") };
    return filters;
}

// "X:\folder" of the pen's record, as a path under the drive's folder.
QString PenGoodsFolder()
{
    TDeviceManager* devices = TDeviceManager::Instance();
    QString storagePath;
    {
        QMutexLocker lock(devices->GetMutex());
        storagePath = devices->GetDeviceInfo()->storagePath;
    }
    return TDrivePath::ToLocal(storagePath);
}

} // namespace

TLibraryManagerNew::TLibraryManagerNew()
    : m_local(TLocalGoodsManager::Instance())
{
    connect(TDeviceManager::Instance(), &TDeviceManager::DeviceStatusChanged, this,
        &TLibraryManagerNew::OnDeviceStatusChanged);
    connect(m_local, &TLocalGoodsManager::SigUpdated, this, &TLibraryManagerNew::OnLocalGoodsUpdated);
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(kMergeMs);
    connect(&m_updateTimer, &QTimer::timeout, this, &TLibraryManagerNew::OnUpdateTimer);
}

TLibraryManagerNew::~TLibraryManagerNew()
{
    disconnect(m_local, &TLocalGoodsManager::SigUpdated, this, &TLibraryManagerNew::OnLocalGoodsUpdated);
    m_local->RemoveAllMonitors();
}

TLibraryManagerNew* TLibraryManagerNew::Instance()
{
    return g_instance.Get([] { return new TLibraryManagerNew(); });
}

void TLibraryManagerNew::Shutdown()
{
    g_instance.Reset();
    TLocalGoodsManager::Shutdown();
}

bool TLibraryManagerNew::LatestFirst(const TLocalGoodsInfo& a, const TLocalGoodsInfo& b)
{
    return a.lastModified > b.lastModified;
}

TLibraryManagerNew::TFilter TLibraryManagerNew::CodeFilter(const TZavCode& code)
{
    const TLocalGoodsInfo::TCodeTexts texts(code);
    return [texts](const TLocalGoodsInfo& info) { return info.ContainsCode(texts); };
}

TLibraryManagerNew::TFilter TLibraryManagerNew::TypeMaskFilter(int typeMask)
{
    return [typeMask](const TLocalGoodsInfo& info) { return (info.fileType & typeMask) != 0; };
}

void TLibraryManagerNew::OnDeviceStatusChanged(EDeviceStatus status)
{
    if (status == DeviceReady)
        OnInitLocalGoods();
    else if (status == DeviceDisconnected)
        m_local->RemoveAllMonitors();
}

void TLibraryManagerNew::OnInitLocalGoods()
{
    const QString penFolder = PenGoodsFolder();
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
    return !goodsId.isEmpty() && m_local->GetGoodsFileCount(goodsId) > 0;
}

int TLibraryManagerNew::QueryLocalGoodsInfo(QList<TLocalGoodsInfo>& result, const TFilter& filter) const
{
    QElapsedTimer clock;
    clock.start();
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

void TLibraryManagerNew::OnLocalGoodsUpdated()
{
    m_updateTimer.stop();
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(kMergeMs);
    m_updateTimer.start();
}

void TLibraryManagerNew::OnUpdateTimer()
{
    emit SigUpdated();
}
