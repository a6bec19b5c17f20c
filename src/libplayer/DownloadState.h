#pragma once

#include <QMetaType>

namespace libplayer {

// The states of a download task; registered as "DownloadState" for queued connections.
enum DownloadState {
    DS_Started = 4,
    DS_Finished = 8,
    DS_Failed = 16,
    DS_NetworkError = 32,
};

} // namespace libplayer

Q_DECLARE_METATYPE(libplayer::DownloadState)
