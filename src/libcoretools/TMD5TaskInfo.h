#pragma once

#include <QString>

// The MD5 manager's record of one task.
struct TMD5TaskInfo {
    int nID = -1;
    QString strFilePath;
    bool bFlag = false;
    qint64 llSendBytes = 0;
    qint64 llTotalBytes = 0;
    qint64 llLastSendBytes = 0;
};
