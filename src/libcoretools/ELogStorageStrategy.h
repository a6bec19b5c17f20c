#pragma once

#include <QMetaType>

// Where a started logger keeps its files.
enum class ELogStorageStrategy : int {
    RollingFile = 0, // <base><app>.log, rolled by size
    DailyFile = 1,   // <base><app> yyyy-MM-dd.log
    DailyFolder = 2, // <base>yyyy-MM-dd/<app>.log, rolled by size
};
Q_DECLARE_METATYPE(ELogStorageStrategy)
