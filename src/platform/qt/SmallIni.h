#pragma once

#include <QString>

// Settings files that hold at most one plain value of the General group, in exactly the text
// QSettings writes for it. QSettings takes a lock file and writes through a save file, waiting
// for the disk twice; on a busy disk each wait can take most of a second. These files are
// replaced in one rename instead (a reader sees the old or the new text) and flushed to the disk
// on a thread of their own. Plain: letters, digits, '_', '.' and '-' (QSettings writes them as
// they stand). Every function answers false when the file or value is not of that form, or the
// file cannot be read or written: the caller then uses QSettings, which does what it always did.
namespace platform {

// The value of key (empty when the file is missing, empty or holds another key).
bool ReadSmallIni(const QString& path, const QString& key, QString* value);
// The file afterwards holds only key = value; its folder is made when missing.
bool WriteSmallIni(const QString& path, const QString& key, const QString& value);
// The file afterwards holds no value (empty, as QSettings leaves it).
bool RemoveFromSmallIni(const QString& path, const QString& key);

} // namespace platform
