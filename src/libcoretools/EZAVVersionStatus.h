#pragma once

#include <QMetaType>

// Result of an update check, query, download start or install.
enum class EZAVVersionStatus : int {
    Success = 0,
    DownloadUnavailable = 1,
    NetworkError = 2,
    DataError = 3,
    ReturnCodeError = 4,
    Busy = 7,
    NoNewVersion = 8,
    InstallerMissing = 9,
    InstallerStarted = 10,
};
Q_DECLARE_METATYPE(EZAVVersionStatus)
