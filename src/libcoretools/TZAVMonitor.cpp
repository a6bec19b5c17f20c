/*
 * Hands each call to the single TZAVMonitorImpl, the two reports through TZAVGuard under their own
 * names and the address setter directly.
 */
#include "libcoretools/TZAVMonitor.h"

#include "libcoretools/TZAVGuard.h"
#include "libcoretools/TZAVMonitorImpl.h"

void TZAVMonitor::ReportAppStartupTime()
{
    TZAVGuard::Do("TZAVMonitor::ReportAppStartupTime", [] { TZAVMonitorImpl::Instance().ReportAppStartupTime(); });
}

void TZAVMonitor::ReportAppShutdownTime()
{
    TZAVGuard::Do("TZAVMonitor::ReportAppShutdownTime", [] { TZAVMonitorImpl::Instance().ReportAppShutdownTime(); });
}

void TZAVMonitor::SetServerAddrDebug(QString address)
{
    TZAVMonitorImpl::Instance().SetServerAddrDebug(address);
}

// The class holds no data, so there is nothing to copy.
TZAVMonitor& TZAVMonitor::operator=(const TZAVMonitor&)
{
    return *this;
}
