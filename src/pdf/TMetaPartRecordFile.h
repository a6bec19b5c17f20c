#pragma once

#include "pdf/TMetaPartRecord.h"

#include <QMap>
#include <QString>

class QIODevice;

// The table of part records in "Metafilet.tmp", in the user's private runtime folder.
class TMetaPartRecordFile
{
public:
    using TTable = QMap<QString, TMetaPartRecord>;

    static TMetaPartRecordFile* Instance();
    QString FilePath() const { return mFilePath; }
    QString CacheFolder() const { return QString(); }
    QString ErrorText() const { return mError; }

    bool ReadFile(const QString& path, TTable& out);
    bool ReadFile(QIODevice* device, TTable& out);
    bool WriteFile(const QString& path, const TTable& table);
    bool WriteFile(QIODevice* device, const TTable& table);
    // Drops expired records; deletes only their files that lie inside the cache folder.
    bool Purge();
    // Whether path is a regular file (not a link) whose canonical path is inside folder.
    static bool IsInsideFolder(const QString& path, const QString& folder);

private:
    TMetaPartRecordFile();

    QString mError;
    QString mFilePath;
};
