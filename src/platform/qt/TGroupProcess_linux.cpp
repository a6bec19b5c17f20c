#include "platform/qt/TGroupProcess.h"

#include <signal.h>
#include <unistd.h>

namespace platform {

TGroupProcess::TGroupProcess(QObject* parent) : QProcess(parent) {}

TGroupProcess::~TGroupProcess()
{
    KillGroup();
    waitForFinished(2000);
}

void TGroupProcess::KillGroup()
{
    const qint64 pid = processId();
    if (pid <= 0 || state() == QProcess::NotRunning)
        return;
    // The group's id is the child's pid; the child itself may already have handed over to others.
    ::kill(-pid_t(pid), SIGKILL);
    ::kill(pid_t(pid), SIGKILL);
}

void TGroupProcess::setupChildProcess()
{
    ::setpgid(0, 0);
}

} // namespace platform
