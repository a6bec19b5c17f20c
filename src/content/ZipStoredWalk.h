#pragma once

// Whether a ".zozu" archive can be read member by member as the media-server library reads it:
// from the start, every local header is followed by its stored bytes up to the central
// directory. An encrypted member is stepped over (it cannot be read, the file can); a
// compressed member, a data descriptor without sizes in the local header, other bytes between
// members or an end of file before the directory refuse the archive.
// 0 when it can be, -1 otherwise with ZipLastError set.
int ZipStoredWalk(const char* archivePathUtf8);
