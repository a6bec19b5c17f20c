/*
 * Numbers the states of a download task from 1, so 0 is none of them, and lets a QVariant carry
 * the enum.
 */
#pragma once

#include <QMetaType>

// State of one resumable download task.
enum class EZAVDownloadStatus : int {
    EmptySavePath = 1,
    TimeOut = 2,
    MD5Mismatch = 3,
    OpenFileFailed = 4,
    DiskFull = 5,
    RequestFailed = 6,
    Running = 7,
    Verifying = 8,
    Paused = 9,
    Failed = 10,
    Finished = 11,
};
Q_DECLARE_METATYPE(EZAVDownloadStatus)
