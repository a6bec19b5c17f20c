#pragma once

#include <QMetaType>

// The state of a goods download onto the pen; the numbers travel in signals and stay fixed.
enum EZavDownloadStatus {
    ZavDownloadNew = 0,
    ZavDownloadGettingGoodsInfo = 1,
    ZavDownloadGoodsInfoReady = 2,
    ZavDownloadRequesting = 3,
    ZavDownloadRequested = 4,
    ZavDownloadGettingInfo = 5,
    ZavDownloadReady = 6,
    ZavDownloadDownloading = 7,
    ZavDownloadPausing = 8,
    ZavDownloadPaused = 9,
    ZavDownloadRemoving = 10,
    ZavDownloadRemoved = 11,
    ZavDownloadSucceeded = 12,
    ZavDownloadFailed = 13
};

Q_DECLARE_METATYPE(EZavDownloadStatus)
