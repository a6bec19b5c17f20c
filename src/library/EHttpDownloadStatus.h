/*
 * Numbers the states of an HTTP download and the reasons it can fail, and declares both enums to
 * Qt's meta-type system so that a QVariant can carry them.
 */
#pragma once

#include <QMetaType>

enum EHttpDownloadStatus {
    HttpDownloadIdle = 0,
    HttpDownloadStarting = 1,
    HttpDownloadDownloading = 2,
    HttpDownloadFinished = 3,
    HttpDownloadStopping = 4,
    HttpDownloadStopped = 5,
    HttpDownloadFailed = 6
};

// Zero means no error, so a zero-initialised value reads as success.
enum EHttpDownloadError {
    HttpDownloadNoError = 0,
    HttpDownloadNoRangeSupport = 1,
    HttpDownloadNoLength = 2,
    HttpDownloadBadStartOffset = 3,
    HttpDownloadOpenFailed = 4,
    HttpDownloadSizeMismatch = 5,
    HttpDownloadNetworkError = 6,
    HttpDownloadWriteFailed = 7,
    HttpDownloadDiskFull = 8,
    // The file changed on the server while it came down (another ETag); final.
    HttpDownloadRemoteChanged = 9
};

Q_DECLARE_METATYPE(EHttpDownloadStatus)
Q_DECLARE_METATYPE(EHttpDownloadError)
