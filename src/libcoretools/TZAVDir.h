#pragma once

#include "libcoretools/CoreToolsExport.h"
#include "libcoretools/EPathFormateValidate.h"

#include <QString>

// The application's data folders (built by TZAVSupport::Create; empty texts before it) and path
// helpers. Folder texts use "/" and end with "/".
class CORETOOLS_EXPORT TZAVDir
{
public:
    static QString GetDirAppData();
    static QString GetDirApp();
    static QString GetDirLog();
    static QString GetDirDumpcore();
    static QString GetDirMonitor();
    static QString GetDirVersion();
    static QString GetDirData();
    static unsigned int GetDirMaxLengthOfOS();

    static bool ExistDir(const QString& path);
    // Removes the folder and then each parent left empty; true when the folder was removed.
    static bool RemovePath(const QString& path);
    // Removes the folder with its readable and writable entries, hidden ones included; links are
    // removed, never followed. True when the folder is gone.
    static bool RemoveDir(const QString& path);
    // Free bytes of the file system holding path; 0 on failure (logged).
    static quint64 GetDiskFreeSpaceW(QString path);
    // Not provided: answer false and change nothing.
    static bool CopyDir(const QString& source, const QString& target, bool flag);
    static bool MoveDir(const QString& source, const QString& target, bool flag);
    static bool DirFormateValidate(const QString& path, EPathFormateValidate& result);

    // Separator conversions: false and target untouched for an empty source.
    static bool Backslash2DoubleBackslash(const QString& source, QString& target);
    static bool DoubleBackslash2QuadBackslash(const QString& source, QString& target);
    static bool Backslash2Slash(const QString& source, QString& target);
    static bool DoubleBlackslash2Slash(const QString& source, QString& target);
    static bool Slash2Backslash(const QString& source, QString& target);

    TZAVDir& operator=(const TZAVDir& other);
};
