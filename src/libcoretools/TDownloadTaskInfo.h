#pragma once

#include <QString>

// The download manager's entry of one task.
struct TDownloadTaskInfo {
    int nID = -1;
    QString strUrl;
    QString strSavePath;
    qint64 llReceivedBytes = 0;
    qint64 llTotalBytes = 0;
    qint64 llLastReceivedBytes = 0;
};
