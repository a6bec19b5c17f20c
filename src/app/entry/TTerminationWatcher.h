#pragma once

#include "platform/qt/TTerminationSignals.h"

#include <QObject>

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the thread that owns the watcher, so a
// session logout or a kill by pid closes the program the way its window does. One at a time.
class TTerminationWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TTerminationWatcher(QObject* parent = nullptr);

signals:
    void SigTerminationRequested();

private:
    void OnSignalled(int number);

    platform::TTerminationSignals m_signals;
};
