/*
 * Relays what m_signals catches as SigTerminationRequested and logs the number, which receivers
 * don't get. If watching could not be set up, the constructor warns and carries on.
 */
#include "app/entry/TTerminationWatcher.h"

#include <QDebug>

TTerminationWatcher::TTerminationWatcher(QObject* parent) : QObject(parent)
{
    if (!m_signals.Watching())
        qWarning() << "TTerminationWatcher::TTerminationWatcher"
                   << "signals not watched";
    connect(&m_signals, &platform::TTerminationSignals::SigSignalled, this, &TTerminationWatcher::OnSignalled);
}

void TTerminationWatcher::OnSignalled(int number)
{
    qInfo() << "TTerminationWatcher::OnSignalled"
            << "signal" << number;
    emit SigTerminationRequested();
}
