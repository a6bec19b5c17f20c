#pragma once

#include "device/EDeviceStatus.h"
#include "library/EZavDownloadStatus.h"
#include "library/TZavDownloadTaskInfo.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class TZavDownloadTask;

// The process-wide owner of the goods downloads onto the pen: one task per goods id (at most
// 100), the pen's unfinished downloads kept in its downloading list so they return when the pen
// is ready again, at most ConcurrentDownload transfers at once, states and progress reported to
// the pages, the web shop and the usage records. GUI thread only.
class TZavDownloadManager : public QObject
{
    Q_OBJECT
public:
    static TZavDownloadManager* Instance();
    // The manager when it has been made, else null; makes nothing.
    static TZavDownloadManager* Existing();
    // Deletes every task (transfers end, partial files and lists stay) and the manager.
    static void Shutdown();
    ~TZavDownloadManager() override;

    // False for a goods id that is not 1 to 20 digits, one that has a task, no ready pen, or 100 tasks.
    bool AddTask(const QString& goodsId, bool autoContinue);
    TZavDownloadTask* CreateTask(const TZavDownloadTaskInfo& info);
    void StartTask(const QString& goodsId);
    void PauseTask(const QString& goodsId);
    void RemoveTask(const QString& goodsId);
    bool GetTask(const QString& goodsId, TZavDownloadTask** out) const;
    // Newest first.
    void GetTasks(QList<TZavDownloadTask*>* out) const;
    int GetTaskCount() const { return m_tasks.size(); }
    bool IsDownloading(const QString& goodsId) const { return m_tasks.contains(goodsId); }
    // Whether a task's goods record has this code field (tasks before their record have none).
    bool IsCodeDownloading(const QString& zavCode) const;
    // Whether a download of this run put the file at path.
    bool IsDownloadedFile(const QString& path) const;
    QString GetErrorString(const QString& goodsId) const;
    void Schedule();
    void ResumeDeviceDownloads();

signals:
    void SigDownloadStatusChanged(QString goodsId, EZavDownloadStatus status);
    void SigDownloadProgressChanged(QString goodsId, qlonglong bytesDownloaded, qlonglong bytesTotal);
    void SigDownloadCountChanged(int count);

public slots:
    void OnStatusChanged(EZavDownloadStatus status);
    void OnProgressChanged(qlonglong bytesDownloaded, qlonglong bytesTotal);
    void OnDeviceStatusChanged(EDeviceStatus status);

private:
    TZavDownloadManager();
    bool AddTask(const QString& goodsId, bool autoContinue, bool listIt);
    bool MakeTaskInfo(const QString& goodsId, bool autoContinue, TZavDownloadTaskInfo* info) const;
    TZavDownloadTask* SenderTask() const;
    void Finish(TZavDownloadTask* task);
    void DropAllTasks();
    static void SendToWeb(const QString& goodsId, int status);

    QMap<QString, TZavDownloadTask*> m_tasks;
    QMap<QString, int> m_downloadedFiles;
    bool m_scheduleHeld = false;
};
