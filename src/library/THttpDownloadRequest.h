#pragma once

#include <QMetaType>
#include <QNetworkRequest>
#include <QString>

// One download: the file's URL (with any headers of the caller), the local file and where in
// the remote file the download begins (also the size the local file must already have).
struct THttpDownloadRequest {
    QNetworkRequest request;
    QString filePath;
    qint64 startOffset = 0;
};

Q_DECLARE_METATYPE(THttpDownloadRequest)
