#pragma once

#include <QMetaType>
#include <QString>

// What an information fetch learned about a remote file.
struct THttpDownloadInfo {
    QString url; // after the redirects that were followed
    QString acceptRanges;
    QString contentDisposition; // recorded only
    QString contentType;
    QString eTag;
    QString lastModified;
    qint64 contentLength = 0;
};

Q_DECLARE_METATYPE(THttpDownloadInfo)
