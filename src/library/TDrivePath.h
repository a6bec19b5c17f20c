#pragma once

#include <QString>

// Paths as the pen and the older client write them ("E:\Books") resolved through the drive-letter
// table; other paths cleaned and otherwise kept.
class TDrivePath
{
public:
    static bool IsDrivePath(const QString& path);
    // Empty for a drive path whose drive is not present.
    static QString ToLocal(const QString& path);
};
