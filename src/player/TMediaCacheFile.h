#pragma once

#include <QString>

// The cache file libplayer downloads an item's bytes into, inside the program's "Temp" folder,
// with libplayer's block record beside it (the same path + "_rec"). Items with the same file
// name share one cache file.
namespace TMediaCacheFile {

// Temp joined with the URL's decoded file name; a name that is empty, "." or "..", or holds "/"
// or NUL, is replaced by the MD5 hex of the URL, so the file always lands inside Temp. Empty
// when Temp cannot be made.
QString PathFor(const QString& url);
// Deletes the cache file and its record; failures are ignored.
void Remove(const QString& cachePath);

} // namespace TMediaCacheFile
