/*
 * Numbers the states an upload task can report and lets QVariant carry them.
 */
#pragma once

#include <QMetaType>

// State of one upload task.
enum class EZAVUploadStatus : int {
    NetworkError = 2,
    NotAccepted = 3,
    Dropped = 4,
    SendFailed = 6,
    Started = 7,
    Kept = 8,
    Ended = 9,
    Finished = 10,
};
Q_DECLARE_METATYPE(EZAVUploadStatus)
