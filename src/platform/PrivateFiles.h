#pragma once

#include <cstddef>
#include <string>

// Files that only the user may see: folders 0700, files 0600, opened without following links and
// refused when another user owns them. Used for lock markers and key files in the private runtime folder.
namespace platform {

// Creates one folder level with mode 0700 (an existing one is fine) and checks that it is a real
// folder of ours, tightening its mode to 0700 when needed.
bool MakePrivateDir(const std::string& path);

// Opens a file with O_NOFOLLOW and O_CLOEXEC added to flags (new files get mode 0600); -1 with errno
// set when it cannot be opened, is a link, is not a regular file or belongs to another user (EPERM).
int OpenPrivateFile(const std::string& path, int flags);

// Reads a whole private file of at most maxSize bytes; false when it is missing, larger, readable by
// group or others, or not ours.
bool ReadPrivateFile(const std::string& path, std::string* content, std::size_t maxSize);

// Writes a file atomically (temporary file in the same folder, flushed, renamed) with mode 0600.
bool WritePrivateFile(const std::string& path, const std::string& content);

} // namespace platform
