#pragma once

#include <QMetaType>

// The states of a viewer's whole-file download; registered as "DownloadState".
enum DownloadState {
    DownloadStateStarted = 4,
    DownloadStateFinished = 8,
    DownloadStateFailed = 16,
    DownloadStateNetworkError = 32
};

Q_DECLARE_METATYPE(DownloadState)
