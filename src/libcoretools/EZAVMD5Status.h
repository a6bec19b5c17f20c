#pragma once

#include <QMetaType>

// Final state of one file digest.
enum class EZAVMD5Status : int {
    EmptyPath = 1,
    OpenFailed = 2,
    Stopped = 5,
    Finished = 6,
};
Q_DECLARE_METATYPE(EZAVMD5Status)
