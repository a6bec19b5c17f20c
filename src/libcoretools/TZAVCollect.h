#pragma once

#include "libcoretools/CoreToolsExport.h"
#include "libcoretools/EZAVCollectStatus.h"
#include "libcoretools/TZAVCollectParam.h"

#include <QList>
#include <QObject>
#include <QString>

// Sends usage records to the usage-collection service and returns at once; the outcome is not
// reported. The thread of the first report must run an event loop. After the library's release
// a report sends nothing and answers -1.
class CORETOOLS_EXPORT TZAVCollect : public QObject
{
    Q_OBJECT

public:
    TZAVCollect();
    ~TZAVCollect() override;

    static EZAVCollectStatus ReportCollect(QList<TZAVCollectParam>& records);
    static EZAVCollectStatus ReportCollect(TZAVCollectParam record);
    static void SetServerAddrDebug(QString address);
};
