#pragma once

#include "library/DownloadState.h"

#include <QList>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QThread;
class TPlayerDownloadTask;

// The viewers' whole-file downloads, all on one worker thread through one access manager that
// shares the cookie jar of THttpCommon. Called on the GUI thread.
class TDownloadManager : public QObject
{
    Q_OBJECT
public:
    static TDownloadManager* Instance();
    // Joins the worker thread, then deletes the managed tasks and the access manager.
    static void Shutdown();
    ~TDownloadManager() override;

    TPlayerDownloadTask* CreateTask(const QString& url, const QString& savePath, bool managed);
    void StartTask(TPlayerDownloadTask* task, bool onlyIfListed);
    void RemoveTask(TPlayerDownloadTask* task);

signals:
    void downLoadStateChanged(DownloadState state, QString strUrl, QString strSavePath);

private slots:
    void OnDownloadStateChanged(DownloadState state);

private:
    TDownloadManager();

    QNetworkAccessManager* m_accessManager;
    QThread* m_workerThread;
    QList<TPlayerDownloadTask*> m_tasks;
    // Ended tasks whose report the other receivers on this thread have not had yet.
    QList<TPlayerDownloadTask*> m_ended;
};
