#pragma once

#include "libcoretools/CoreToolsExport.h"

#include <QString>

// Start-up and shut-down reports to the monitor service; each returns at once and its answer
// is only logged. The replies arrive on the thread of the first report, which must run an
// event loop.
class CORETOOLS_EXPORT TZAVMonitor
{
public:
    static void ReportAppStartupTime();
    // The run time counts from the last start-up report, else from when the library was loaded.
    static void ReportAppShutdownTime();
    static void SetServerAddrDebug(QString address);

    TZAVMonitor& operator=(const TZAVMonitor& other);
};
