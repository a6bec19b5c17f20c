#pragma once

#include <QtGlobal>

// The upload manager's entry of one task.
struct TUploadTaskInfo {
    int nID = -1;
    qint64 llSendBytes = 0;
    qint64 llTotalBytes = 0;
    qint64 llLastSendBytes = 0;
};
