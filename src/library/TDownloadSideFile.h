#pragma once

#include "library/THttpDownloadInfo.h"

#include <QString>

// The record beside a partial download ("<target>.down.info") of the remote file's length and
// validators when its first byte was written, so that a resume only continues the same file.
class TDownloadSideFile
{
public:
    static QString PathFor(const QString& targetPath);
    // Replaced whole, never half written.
    static bool Write(const QString& path, const THttpDownloadInfo& info);
    // Whether the file holds this length and these validators.
    static bool Matches(const QString& path, const THttpDownloadInfo& info);
    static void Remove(const QString& path);
};
