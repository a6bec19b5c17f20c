#pragma once

#include <QMetaType>

// The result of a file copy.
enum TDownErrorCode {
    DownErrorNone = 0,
    DownErrorDiskFull = 1,
    DownErrorWriteFailed = 2,
    DownErrorSourceOpenFailed = 3,
    DownErrorTargetOpenFailed = 4,
    DownErrorIncomplete = 5
};

Q_DECLARE_METATYPE(TDownErrorCode)
