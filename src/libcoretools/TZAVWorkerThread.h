#pragma once

#include <QObject>
#include <QThread>

class QNetworkAccessManager;
class QNetworkCookieJar;

// The one worker thread of a transfer manager: started with the first task, it runs every
// task of the manager and owns their access manager. End deletes the given objects on the worker, waiting for it, then
// quits and joins, so nothing of the manager outlives its destructor.
class TZAVWorkerThread
{
public:
    explicit TZAVWorkerThread(QObject* owner);
    ~TZAVWorkerThread();
    TZAVWorkerThread(const TZAVWorkerThread&) = delete;
    TZAVWorkerThread& operator=(const TZAVWorkerThread&) = delete;

    QThread* Thread() const { return m_thread; }
    // Moves object to the worker and starts the worker when it does not run yet.
    void Adopt(QObject* object);
    // Deletes object on the worker, at once and waiting for it when the worker runs; once the
    // application object has gone, the worker is stopped first and object deleted by the caller.
    void DeleteNow(QObject* object);
    // The access manager of the worker's requests, made on first use (it starts Qt's network
    // threads) and deleted by End.
    QNetworkAccessManager* AccessManager();
    // Hands jar to the access manager, which owns it, on the worker.
    void SetCookieJar(QNetworkCookieJar* jar);
    QNetworkCookieJar* CookieJar();
    void End();

private:
    QThread* m_thread;
    // Lives on the worker; runs the deletions there.
    QObject* m_context;
    QNetworkAccessManager* m_manager = nullptr;
};
