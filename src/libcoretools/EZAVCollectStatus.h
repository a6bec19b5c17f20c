#pragma once

#include <QMetaType>

// Result of a usage report: 0 once its upload has started; -1 after the library's release.
enum class EZAVCollectStatus : int {
    Unavailable = -1,
    Started = 0,
};
Q_DECLARE_METATYPE(EZAVCollectStatus)
