#pragma once

#include <QMetaType>

// The lowest level a started logger writes.
enum class ELoggerLevel : int {
    Off = 0,
    Debug = 1,
    Info = 2,
    Warn = 3,
    Error = 4,
    Fatal = 5,
};
Q_DECLARE_METATYPE(ELoggerLevel)
