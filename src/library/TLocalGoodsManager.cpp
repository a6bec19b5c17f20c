/*
 * Turns folder reports into a list of parsed goods files. A TDirMonitor for each watched folder
 * reports files added and deleted; OnFileAdded hands the path to the parse thread, OnParseFileDone
 * takes the result, and ListParsed looks up its goods id and record before inserting it. m_parsing
 * holds the parses under way, with flags for reports that overtake them, and m_waitingGoods the
 * paths whose goods record has yet to come through OnGoodsInfoUpdated. Both are changed without a
 * lock, so these slots must run on one thread.
 */
#include "library/TLocalGoodsManager.h"

#include "app/TCommonApp.h"
#include "app/TInstanceHolder.h"
#include "app/TSignalBridgeManager.h"
#include "content/TZavFileNamingRules.h"
#include "library/TDirMonitor.h"
#include "library/TGoodsInfoSource.h"
#include "library/TGoodsMetaTypes.h"
#include "library/TParseThread.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

TInstanceHolder<TLocalGoodsManager> g_instance;

} // namespace

TLocalGoodsManager::TLocalGoodsManager()
    : m_parseThread(new TParseThread()), m_defaultSource(new TGoodsInfoSource(this)),
      m_downloadedFileTest([](const QString&) { return false; })
{
    TGoodsMetaTypes::Register();
    // The thread object is moved into its own thread, so that queued calls to it, such as
    // StartParseFile, run there and not on the thread that created it.
    m_parseThread->moveToThread(m_parseThread);
    m_parseThread->start(QThread::InheritPriority);
    connect(m_parseThread, &TParseThread::SigParseFileDone, this, &TLocalGoodsManager::OnParseFileDone);
    SetGoodsInfoSource(nullptr);
}

TLocalGoodsManager::~TLocalGoodsManager()
{
    StopMonitors();
    QMetaObject::invokeMethod(m_parseThread, "SetQuit", Qt::QueuedConnection);
    m_parseThread->quit();
    // The parse thread holds addresses of records inside m_parsing, so it must have ended before
    // the members are destroyed.
    m_parseThread->wait();
    delete m_parseThread;
}

TLocalGoodsManager* TLocalGoodsManager::Instance()
{
    return g_instance.Get([] { return new TLocalGoodsManager(); });
}

void TLocalGoodsManager::Shutdown()
{
    g_instance.Reset();
}

void TLocalGoodsManager::SetGoodsInfoSource(TGoodsInfoSource* source)
{
    // The old source is let go first; otherwise setting the same one twice would deliver each
    // update twice.
    if (m_source)
        disconnect(m_source, &TGoodsInfoSource::SigGoodsInfoUpdated, this, &TLocalGoodsManager::OnGoodsInfoUpdated);
    m_source = source ? source : m_defaultSource;
    connect(m_source, &TGoodsInfoSource::SigGoodsInfoUpdated, this, &TLocalGoodsManager::OnGoodsInfoUpdated);
}

void TLocalGoodsManager::SetDownloadedFileTest(const TDownloadedFileTest& test)
{
    // An empty test is replaced by one that answers false, so ListParsed can call it unchecked.
    m_downloadedFileTest = test ? test : [](const QString&) { return false; };
}

bool TLocalGoodsManager::AddMonitorDir(const QString& dirPath, const QStringList& nameFilters, bool recursive)
{
    // A relative path would watch a folder under the working directory.
    if (dirPath.isEmpty() || QDir::isRelativePath(dirPath) || !QFileInfo(dirPath).isDir())
        return false;
    // The cleaned absolute path is the key, so "X:/goods/" and "X:/goods/../goods" count as one
    // folder.
    const QString path = QDir::cleanPath(QFileInfo(dirPath).absoluteFilePath());
    if (m_monitors.contains(path))
        return false;
    qInfo() << "TLocalGoodsManager::AddMonitorDir" << path << nameFilters << recursive;
    auto* monitor = new TDirMonitor(path, nameFilters, recursive, this);
    // Reports already queued when the monitors are removed must not reach the list.
    const int epoch = m_monitorEpoch;
    connect(monitor, &TDirMonitor::SigFileAdded, this, [this, epoch](const QString& filePath) {
        if (epoch == m_monitorEpoch)
            OnFileAdded(filePath);
    });
    connect(monitor, &TDirMonitor::SigFileDeleted, this, [this, epoch](const QString& filePath) {
        if (epoch == m_monitorEpoch)
            OnFileDeleted(filePath);
    });
    m_monitors.insert(path, monitor);
    monitor->start(QThread::InheritPriority);
    return true;
}

// All are told to stop before the first wait, so the waits overlap.
void TLocalGoodsManager::StopMonitors()
{
    for (TDirMonitor* monitor : qAsConst(m_monitors)) {
        disconnect(monitor, nullptr, this, nullptr);
        monitor->Stop();
    }
    for (TDirMonitor* monitor : qAsConst(m_monitors)) {
        monitor->quit();
        monitor->wait();
        monitor->deleteLater();
    }
    m_monitors.clear();
    // disconnect does not take back calls already posted to this object. A report from a monitor
    // made at epoch 4 now compares 4 with 5 and is dropped.
    ++m_monitorEpoch;
}

void TLocalGoodsManager::RemoveAllMonitors()
{
    StopMonitors();
    // Reports of the removed monitors are gone: no parse under way may list its file.
    m_waitingGoods.clear();
    // The entries are marked, not erased, because the parse thread may still be writing into them;
    // OnParseFileDone erases each one when its parse ends.
    for (auto& entry : m_parsing) {
        entry.second.cancelled = true;
        entry.second.again = false;
    }
    if (m_localGoods.Clear())
        emit SigUpdated();
}

int TLocalGoodsManager::GetGoodsFileCount(const QString& goodsId) const
{
    return m_localGoods.GetGoodsFileCount(goodsId);
}

int TLocalGoodsManager::QueryLocalGoodsInfo(QList<TLocalGoodsInfo>& result, const TFilter& filter,
                                            const TOrder& order) const
{
    return m_localGoods.Query(result, filter, order);
}

int TLocalGoodsManager::CountLocalGoods(const TFilter& filter) const
{
    return m_localGoods.Count(filter);
}

int TLocalGoodsManager::GetLocalGoodsIds(QStringList& goodsIds, const TFilter& filter) const
{
    return m_localGoods.GetGoodsIds(goodsIds, filter);
}

void TLocalGoodsManager::OnFileAdded(QString filePath)
{
    auto found = m_parsing.find(filePath);
    if (found != m_parsing.end()) {
        // A parse is under way; one that was cancelled runs once more for the new report.
        if (found->second.cancelled)
            found->second.again = true;
        return;
    }
    StartParse(filePath, m_parsing[filePath]);
}

void TLocalGoodsManager::StartParse(const QString& filePath, TPendingParse& pending)
{
    // Both flags and the record start fresh, also when the entry is used for a second run.
    pending = TPendingParse();
    // The thread gets the address of the record inside m_parsing. The entry must therefore stay in
    // place until OnParseFileDone, and the container must be one that does not move its elements.
    QMetaObject::invokeMethod(m_parseThread, "StartParseFile", Qt::QueuedConnection, Q_ARG(QString, filePath),
                              Q_ARG(TLocalGoodsInfo*, &pending.info));
}

void TLocalGoodsManager::OnParseFileDone(QString filePath, bool ok)
{
    auto found = m_parsing.find(filePath);
    if (found == m_parsing.end()) {
        qCritical() << "TLocalGoodsManager::OnParseFileDone"
                    << "key" << filePath << "missing in mmapParseGoodsInfo";
        return;
    }
    TPendingParse& pending = found->second;
    // A file deleted and then reported again during its parse has both flags set. The old result
    // is ignored, and the entry is kept for the new run.
    if (pending.cancelled && pending.again) {
        StartParse(filePath, pending);
        return;
    }
    if (!ok)
        qWarning() << "TLocalGoodsManager::OnParseFileDone"
                   << "parse" << filePath << "failed";
    else if (pending.cancelled || !QFileInfo::exists(filePath))
        qInfo() << "TLocalGoodsManager::OnParseFileDone"
                << "parse" << filePath << "dropped, the file is gone";
    else
        ListParsed(pending.info);
    // Erased last, since ListParsed works on the record inside the entry. After a failed or
    // dropped parse too, a later report of the path can then start a new one.
    m_parsing.erase(found);
}

void TLocalGoodsManager::ListParsed(TLocalGoodsInfo& info)
{
    qInfo() << "TLocalGoodsManager::OnParseFileDone"
            << "parse" << info.path << "success";
    // A second report of a listed file changes nothing; its record is made anew only after the
    // file was reported deleted.
    if (m_localGoods.Contains(info.path))
        return;
    if (m_downloadedFileTest(info.path))
        TCommonApp::Instance()->SetDefaultPlayFilePath(info.prefixCode, info.path);
    info.goodsInfo.goodsId = FindGoodsId(info);
    if (info.goodsInfo.HasGoodsId()) {
        // The cache may be shut down before the library; its records are then no longer asked.
        TGoodsInfoSource* source = m_source ? m_source.data() : m_defaultSource;
        const TZavGoodsInfo answer = source->GetGoodsInfo(info.goodsInfo.goodsId);
        // Without a complete record the file is listed with its id alone, and its path waits, once
        // per id, for OnGoodsInfoUpdated.
        if (answer.IsValid())
            info.goodsInfo = answer;
        else if (!m_waitingGoods[info.goodsInfo.goodsId].contains(info.path))
            m_waitingGoods[info.goodsInfo.goodsId].append(info.path);
    }
    // Files with no goods id are listed as well.
    m_localGoods.Insert(info);
    emit SigUpdated();
}

// The id recorded for the content when it was downloaded wins over the file name's number.
QString TLocalGoodsManager::FindGoodsId(const TLocalGoodsInfo& info) const
{
    QString goodsId = TCommonApp::Instance()->GetGoodsIdByUuid(info.uuid);
    if (goodsId.isEmpty())
        TZavFileNamingRules::ParseGoodsId(info.path, &goodsId);
    return goodsId;
}

void TLocalGoodsManager::OnGoodsInfoUpdated(TZavGoodsInfo goodsInfo)
{
    const auto found = m_waitingGoods.find(goodsInfo.goodsId);
    if (found == m_waitingGoods.end())
        return;
    // Copied before the erase, which destroys the list held in the map.
    const QStringList paths = found.value();
    m_waitingGoods.erase(found);
    // Waiting files that have left the list are not counted, so if none is left no signal goes
    // out.
    if (m_localGoods.SetGoodsInfo(paths, goodsInfo) > 0)
        emit SigUpdated();
}

void TLocalGoodsManager::ForgetWaiting(const QString& filePath)
{
    for (auto it = m_waitingGoods.begin(); it != m_waitingGoods.end();) {
        it->removeAll(filePath);
        // erase returns the next entry, so the iterator is advanced only when the entry stays. Ids
        // with no path left are dropped.
        it = it->isEmpty() ? m_waitingGoods.erase(it) : std::next(it);
    }
}

void TLocalGoodsManager::OnFileDeleted(QString filePath)
{
    const auto parsing = m_parsing.find(filePath);
    if (parsing != m_parsing.end()) {
        parsing->second.cancelled = true;
        // A deletion also cancels a rerun asked for earlier: after deleted, added, deleted, the
        // last report holds and the result is dropped.
        parsing->second.again = false;
    }
    ForgetWaiting(filePath);
    TLocalGoodsInfo removed;
    // A file whose first parse is still running is not listed yet, so there is no change to
    // announce. The removed record is copied out because its goods id is needed below.
    if (!m_localGoods.Remove(filePath, &removed))
        return;
    qInfo() << "TLocalGoodsManager::OnFileDeleted" << filePath;
    if (removed.goodsInfo.HasGoodsId())
        emit TSignalBridgeManager::Instance()->SendDownloadStatusToJs(removed.goodsInfo.goodsId, 0);
    emit SigUpdated();
}
