#pragma once

#include <QObject>
#include <QThread>

// The one worker thread of a transfer manager: started with the first task, it runs every
// task of the manager. End deletes the given objects on the worker, waiting for it, then quits
// and joins, so nothing of the manager outlives its destructor.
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
    // Deletes object on the worker, at once and waiting for it when the worker runs.
    void DeleteNow(QObject* object);
    void End();

private:
    QThread* m_thread;
    // Lives on the worker; runs the deletions there.
    QObject* m_context;
};
