/*
 * Runs the downloads for the connected pen, one task per goods id, and limits how many transfer at
 * once. A task reports each step through SigStatusChanged; OnStatusChanged moves it on, records
 * the download, tells the web page and calls Schedule when a slot may be free. Each device has a
 * list file of unfinished ids, which AddTask extends, Finish shortens and ResumeDeviceDownloads
 * turns back into tasks when the pen is ready. Any other device status drops the tasks but leaves
 * the list. m_scheduleHeld keeps Schedule idle while tasks are being torn down.
 */
#include "library/TZavDownloadManager.h"

#include "app/TCommonApp.h"
#include "app/TInstanceHolder.h"
#include "app/TSignalBridgeManager.h"
#include "content/TZavFileNamingRules.h"
#include "device/TDeviceManager.h"
#include "library/TDrivePath.h"
#include "library/TLoginManager.h"
#include "library/TUserRecordManager.h"
#include "library/TZavDownloadTask.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <algorithm>

namespace {

TInstanceHolder<TZavDownloadManager> g_instance;
// Every task in the map counts, paused and failed ones included.
constexpr int kMaxTasks = 100;

// Web page notifications.
constexpr int kWebRemoved = 0;
constexpr int kWebStarted = 1;
constexpr int kWebSucceeded = 2;

// Gives different spellings of a path one key: "/a/./b" and "/a/c/../b" both become "/a/b".
// Symbolic links are not resolved.
QString PathKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString ListFileOf(const QString& deviceId)
{
    return TCommonApp::Instance()->GetDownloadingListFile(deviceId);
}

// Returns a copy made while the mutex is held, so callers can read the device without the lock.
TDeviceInfo CurrentDevice()
{
    TDeviceManager* devices = TDeviceManager::Instance();
    QMutexLocker lock(devices->GetMutex());
    return *devices->GetDeviceInfo();
}

} // namespace

TZavDownloadManager* TZavDownloadManager::Instance()
{
    return g_instance.Get([] { return new TZavDownloadManager(); });
}

TZavDownloadManager* TZavDownloadManager::Existing()
{
    return g_instance.Existing();
}

void TZavDownloadManager::Shutdown()
{
    g_instance.Reset();
}

TZavDownloadManager::TZavDownloadManager()
{
    // Lets the status type travel through queued signal connections.
    qRegisterMetaType<EZavDownloadStatus>("EZavDownloadStatus");
    connect(TDeviceManager::Instance(), &TDeviceManager::DeviceStatusChanged, this,
            &TZavDownloadManager::OnDeviceStatusChanged);
}

TZavDownloadManager::~TZavDownloadManager()
{
    // Holding the schedule, emptying the map and disconnecting come before the deletes, so that a
    // task going away cannot call back into a manager that is being destroyed or start another
    // task.
    m_scheduleHeld = true;
    const QList<TZavDownloadTask*> tasks = m_tasks.values();
    m_tasks.clear();
    for (TZavDownloadTask* task : tasks) {
        disconnect(task, nullptr, this, nullptr);
        delete task;
    }
}

bool TZavDownloadManager::AddTask(const QString& goodsId, bool autoContinue)
{
    return AddTask(goodsId, autoContinue, true);
}

// False means that no task was made: a malformed id, one already downloading, no usable pen, or a
// full task map. listIt is false when the id comes from the list file itself.
bool TZavDownloadManager::AddTask(const QString& goodsId, bool autoContinue, bool listIt)
{
    // The id goes into a query, a file name and the list file: digits only.
    if (!TZavFileNamingRules::IsGoodsId(goodsId)) {
        qInfo() << "TZavDownloadManager::AddTask"
                << "refused goods id" << goodsId;
        return false;
    }
    if (IsDownloading(goodsId)) {
        qInfo() << "TZavDownloadManager::AddTask" << goodsId << "is already downloading";
        return false;
    }
    TZavDownloadTaskInfo info;
    if (!MakeTaskInfo(goodsId, autoContinue, &info)) {
        qInfo() << "TZavDownloadManager::AddTask"
                << "device not connected";
        return false;
    }
    QDir().mkpath(info.deviceDownloadPath);
    if (!CreateTask(info))
        return false;
    // The line is written before the task starts. If the task ended first, Finish would find no
    // line to remove and the one added afterwards would bring the download back at the next
    // connect.
    if (listIt)
        TCommonApp::Instance()->AppendDbListLine(ListFileOf(info.deviceId), goodsId);
    StartTask(goodsId);
    return true;
}

// The pen's folder is its goods folder resolved under the drive's folder; one that does not
// resolve there counts as no pen.
bool TZavDownloadManager::MakeTaskInfo(const QString& goodsId, bool autoContinue, TZavDownloadTaskInfo* info) const
{
    const TDeviceInfo device = CurrentDevice();
    if (TDeviceManager::Instance()->GetDeviceStatus() != DeviceReady || !device.IsValid())
        return false;
    const QString penFolder = device.GetDownloadPath();
    const QString local = TDrivePath::IsDrivePath(penFolder) ? TDrivePath::ToLocal(penFolder) : QString();
    // Covers both a folder that is not a drive path and one that ToLocal could not resolve.
    if (local.isEmpty())
        return false;
    info->goodsId = goodsId;
    info->deviceId = device.GetDeviceId();
    info->deviceMediaFormat = device.GetMediaFormatName();
    info->deviceType = device.kind;
    info->downloadPath = TCommonApp::Instance()->GetDownloadDir();
    info->deviceDownloadPath = PathKey(local);
    info->userId = TLoginManager::Instance()->GetCurrentUser().userId;
    info->autoContinue = autoContinue;
    info->createTime = QDateTime::currentDateTime();
    return true;
}

// Returns null when the map is full or already has the id. The manager is the task's parent, and
// the task is in the map before anyone starts it, because SenderTask ignores signals from tasks
// that are not there.
TZavDownloadTask* TZavDownloadManager::CreateTask(const TZavDownloadTaskInfo& info)
{
    if (m_tasks.size() >= kMaxTasks || m_tasks.contains(info.goodsId))
        return nullptr;
    auto* task = new TZavDownloadTask(info, this);
    connect(task, &TZavDownloadTask::SigStatusChanged, this, &TZavDownloadManager::OnStatusChanged);
    connect(task, &TZavDownloadTask::SigProgressChanged, this, &TZavDownloadManager::OnProgressChanged);
    m_tasks.insert(info.goodsId, task);
    emit SigDownloadCountChanged(m_tasks.size());
    return task;
}

void TZavDownloadManager::StartTask(const QString& goodsId)
{
    TZavDownloadTask* task = m_tasks.value(goodsId);
    // A ready task is already waiting for a slot, and Schedule will continue it.
    if (!task || task->GetStatus() == ZavDownloadReady)
        return;
    task->Start();
    SendToWeb(goodsId, kWebStarted);
}

void TZavDownloadManager::PauseTask(const QString& goodsId)
{
    if (TZavDownloadTask* task = m_tasks.value(goodsId))
        task->Pause();
}

// The task leaves the map only when it reports ZavDownloadRemoved, which leads to Finish.
void TZavDownloadManager::RemoveTask(const QString& goodsId)
{
    if (TZavDownloadTask* task = m_tasks.value(goodsId))
        task->Remove();
}

bool TZavDownloadManager::GetTask(const QString& goodsId, TZavDownloadTask** out) const
{
    // An unknown id gives null, and out is then set to null as well.
    TZavDownloadTask* task = m_tasks.value(goodsId);
    if (out)
        *out = task;
    return task != nullptr;
}

void TZavDownloadManager::GetTasks(QList<TZavDownloadTask*>* out) const
{
    if (!out)
        return;
    *out = m_tasks.values();
    // Newest first.
    std::stable_sort(out->begin(), out->end(), [](const TZavDownloadTask* a, const TZavDownloadTask* b) {
        return a->GetCreateTime() > b->GetCreateTime();
    });
}

// Looks at every task in the map, so a paused or failed one counts too. An empty code is refused
// because it would match a task whose goods info has no code.
bool TZavDownloadManager::IsCodeDownloading(const QString& zavCode) const
{
    if (zavCode.isEmpty())
        return false;
    for (const TZavDownloadTask* task : m_tasks) {
        if (task->GetGoodsInfo().zavCode == zavCode)
            return true;
    }
    return false;
}

bool TZavDownloadManager::IsDownloadedFile(const QString& path) const
{
    return !path.isEmpty() && m_downloadedFiles.contains(PathKey(path));
}

QString TZavDownloadManager::GetErrorString(const QString& goodsId) const
{
    const TZavDownloadTask* task = m_tasks.value(goodsId);
    return task ? task->GetErrorString() : QString();
}

// Fills the free transfer slots with ready tasks. With a limit of 3 and one active task, freeSlots
// is 2, so of four ready tasks two are continued and two wait for the next call.
void TZavDownloadManager::Schedule()
{
    if (m_scheduleHeld)
        return;
    int concurrent = TCommonApp::Instance()->GetConcurrentDownload();
    if (concurrent < 1) {
        qWarning() << "TZavDownloadManager::Schedule"
                   << "ConcurrentDownload" << concurrent << "taken as 1";
        concurrent = 1;
    }
    int freeSlots = concurrent;
    for (const TZavDownloadTask* task : qAsConst(m_tasks))
        freeSlots -= task->IsActive() ? 1 : 0;
    QList<TZavDownloadTask*> taken;
    for (TZavDownloadTask* task : qAsConst(m_tasks)) {
        // freeSlots is negative when the limit was lowered below the number of active tasks;
        // nothing is taken then.
        if (taken.size() >= freeSlots)
            break;
        if (task->GetStatus() == ZavDownloadReady)
            taken.append(task);
    }
    std::stable_sort(taken.begin(), taken.end(), [](const TZavDownloadTask* a, const TZavDownloadTask* b) {
        return a->GetCreateTime() < b->GetCreateTime();
    });
    // Tasks are continued only after the loop over the map has ended, because a status change from
    // Continue can come back through OnStatusChanged and alter the map or call Schedule again.
    for (TZavDownloadTask* task : qAsConst(taken))
        task->Continue();
}

// The list is written once, after the tasks are made, and keeps every well-formed id: a crash in
// between, a refused id or a repeated ready status loses no unfinished download.
void TZavDownloadManager::ResumeDeviceDownloads()
{
    const TDeviceInfo device = CurrentDevice();
    if (!device.IsValid())
        return;
    const QString listFile = ListFileOf(device.GetDeviceId());
    QStringList lines;
    // A list that cannot be read is left as it is.
    if (!TCommonApp::Instance()->ReadDbList(listFile, lines))
        return;
    QStringList kept;
    for (const QString& line : qAsConst(lines)) {
        // Lines "12", "12", "x" leave only "12" in kept, which differs from what was read, so the
        // file is rewritten below.
        if (!TZavFileNamingRules::IsGoodsId(line) || kept.contains(line)) {
            qInfo() << "TZavDownloadManager::ResumeDeviceDownloads"
                    << "dropped line" << line;
            continue;
        }
        kept.append(line);
        // The result is ignored on purpose: the id stays in the list even when no task could be
        // made now.
        AddTask(line, false, false);
    }
    if (kept != lines)
        TCommonApp::Instance()->WriteDbList(listFile, kept);
}

// Gives the task whose signal is being handled, or null if the map no longer holds it. Comparing
// the pointer and not just the id keeps a late signal of a dropped task from being taken for its
// successor with the same goods id.
TZavDownloadTask* TZavDownloadManager::SenderTask() const
{
    auto* task = qobject_cast<TZavDownloadTask*>(sender());
    return task && m_tasks.value(task->GetGoodsId()) == task ? task : nullptr;
}

void TZavDownloadManager::OnStatusChanged(EZavDownloadStatus status)
{
    TZavDownloadTask* task = SenderTask();
    if (!task)
        return;
    qDebug() << "TZavDownloadManager::OnStatusChanged" << status;
    const QString goodsId = task->GetGoodsId();
    emit SigDownloadStatusChanged(goodsId, task->GetStatus());
    const TZavDownloadTaskInfo info = task->GetTaskInfo();
    switch (status) {
    case ZavDownloadGoodsInfoReady:
        // The record starts here because the shop id is known only once the goods info has
        // arrived. The ending below finds it by goods id.
        TUserRecordManager::Instance()->BeginDownloadRecord(task->GetGoodsInfo().shopId, goodsId, info.deviceId,
                                                            info.userId);
        // Without autoContinue the task waits in this status.
        if (task->GetAutoContinue())
            task->Continue();
        break;
    case ZavDownloadRequested:
        task->Continue();
        break;
    case ZavDownloadReady:
    case ZavDownloadPaused:
        // A ready task wants a slot, and a paused one may have given its slot up.
        Schedule();
        break;
    case ZavDownloadRemoved:
        SendToWeb(goodsId, kWebRemoved);
        Finish(task);
        break;
    case ZavDownloadSucceeded:
        // Must come before Finish, which gives the task up.
        m_downloadedFiles.insert(PathKey(task->GetFilePath()), 0);
        SendToWeb(goodsId, kWebSucceeded);
        TUserRecordManager::Instance()->EndDownloadRecord(goodsId, QStringLiteral("success"));
        Finish(task);
        break;
    case ZavDownloadFailed:
        // A failed task stays in the map and its id in the list, so GetErrorString can still
        // answer and the download returns at the next connect.
        TUserRecordManager::Instance()->EndDownloadRecord(goodsId, QStringLiteral("failed"));
        Schedule();
        break;
    default:
        break;
    }
}

// Ends a removed or succeeded task for good.
void TZavDownloadManager::Finish(TZavDownloadTask* task)
{
    const QString goodsId = task->GetGoodsId();
    // The device id comes from the task, so the right list is changed even if another pen is
    // current by now.
    TCommonApp::Instance()->RemoveDbListLine(ListFileOf(task->GetTaskInfo().deviceId), goodsId);
    m_tasks.remove(goodsId);
    disconnect(task, nullptr, this, nullptr);
    // This runs inside the task's own signal, so deleting it at once would destroy the sender
    // while it is still emitting.
    task->deleteLater();
    emit SigDownloadCountChanged(m_tasks.size());
    // The task is out of the map by now and no longer takes up a slot.
    Schedule();
}

void TZavDownloadManager::OnProgressChanged(qlonglong bytesDownloaded, qlonglong bytesTotal)
{
    if (TZavDownloadTask* task = SenderTask())
        emit SigDownloadProgressChanged(task->GetGoodsId(), bytesDownloaded, bytesTotal);
}

void TZavDownloadManager::OnDeviceStatusChanged(EDeviceStatus status)
{
    if (status == DeviceReady)
        ResumeDeviceDownloads();
    else
        DropAllTasks();
}

// The lists stay, so the pen's unfinished downloads return when it is ready again. Nothing is
// scheduled meanwhile: a pause must not start a transfer onto the pen that is going.
void TZavDownloadManager::DropAllTasks()
{
    m_scheduleHeld = true;
    const QList<TZavDownloadTask*> tasks = m_tasks.values();
    // Tasks are paused while still in the map, so that SenderTask accepts their reports and
    // listeners hear of the pause. Each report calls Schedule, which the held flag turns into
    // nothing.
    for (TZavDownloadTask* task : tasks)
        task->Pause();
    m_tasks.clear();
    for (TZavDownloadTask* task : tasks) {
        disconnect(task, nullptr, this, nullptr);
        task->deleteLater();
    }
    m_scheduleHeld = false;
    emit SigDownloadCountChanged(0);
}

void TZavDownloadManager::SendToWeb(const QString& goodsId, int status)
{
    emit TSignalBridgeManager::Instance()->SendDownloadStatusToJs(goodsId, status);
}
