#pragma once

#include <cstddef>
#include <string>

// Files whose content comes from outside the program (a pen's drive, a hook file dropped beside
// devicehub): reads are bounded, never follow a link and never wait on something that is not a
// regular file; writes replace a file whole.
namespace platform {

// Missing: nothing by that name. Unopened: there is something, but it cannot be opened (a link
// where links are refused, no permission). Refused: opened, but not a regular file, or unreadable.
// TooLarge: a regular file of more than the bytes allowed.
enum class EBoundedRead { Read, Missing, Unopened, Refused, TooLarge };
// Files from outside refuse a link under the name; a file the user picked may be one.
enum class ELinks { Refuse, Follow };

// Reads a regular file of at most maxSize bytes whole (through TFileHandle's ReadRegular modes);
// content is empty unless the result is Read.
EBoundedRead ReadBoundedFile(const std::string& path, std::size_t maxSize, std::string* content,
                             ELinks links = ELinks::Refuse);
// Replaces the file whole: a temporary file beside it, flushed, renamed over it, and the folder
// flushed after the rename. The file keeps its mode (a new one gets 0666 less the umask);
// temporaries that an earlier write left behind are removed first.
bool ReplaceFile(const std::string& path, const std::string& content);
// The same replacement without waiting for the disk, for files that are made again when lost:
// readers see the old or the new file at once; the disk gets it with the system's write-back (a
// power cut before that may leave the old file, the new one or an empty one). No temporaries are swept.
bool ReplaceFileUnflushed(const std::string& path, const std::string& content);
// Waits until the file's content is on the disk; false when it cannot be opened or flushed.
bool FlushFile(const std::string& path);
// FlushFile on a thread of its own that nobody waits for.
void FlushFileLater(const std::string& path);
// True when the file is gone (also when it was never there).
bool RemoveFile(const std::string& path);
// Puts a finished file in place of another: the file flushed, renamed over the target in one step
// (so the target is always the old or the new file) and the folder flushed. False leaves both.
bool MoveFileOver(const std::string& from, const std::string& to);

} // namespace platform
