#pragma once

#include <cstddef>
#include <string>

// Files that only the user may see: folders 0700, files 0600, opened without following links and
// refused when another user owns them. Used for lock markers, key files and program copies in the
// private runtime folder.
namespace platform {

// Creates one folder level with mode 0700 (an existing one is fine) and checks that it is a real
// folder of ours, tightening its mode to 0700 when needed.
bool MakePrivateDir(const std::string& path);

enum class EPrivateAccess { Read, ReadWrite };
enum class EFileLock { Shared, Exclusive };

// One open private file: opened without following links, refused when it is not a regular file of
// ours. Reads and writes are positional. Move-only; the destructor closes, which gives up a lock.
class TPrivateFile
{
public:
    TPrivateFile() = default;
    ~TPrivateFile();
    TPrivateFile(TPrivateFile&& other) noexcept;
    TPrivateFile& operator=(TPrivateFile&& other) noexcept;
    TPrivateFile(const TPrivateFile&) = delete;
    TPrivateFile& operator=(const TPrivateFile&) = delete;

    // ReadWrite creates a missing file with mode 0600. False with errno set when the file cannot be
    // opened, is a link, is not a regular file or belongs to another user (EPERM).
    bool Open(const std::string& path, EPrivateAccess access);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

    // An advisory lock on the whole file, shared between processes; with wait false, false with
    // errno EWOULDBLOCK while another holder keeps it.
    bool Lock(EFileLock kind, bool wait);
    void Unlock();

    // Up to length bytes at offset; fewer only at the end; -1 on an error.
    long long ReadAt(long long offset, void* buffer, std::size_t length) const;
    // All length bytes at offset, or false.
    bool WriteAt(long long offset, const void* data, std::size_t length);
    bool Truncate(long long size);

private:
    int m_fd = -1;
};

// Reads a whole private file of at most maxSize bytes; false when it is missing, larger, readable by
// group or others, or not ours.
bool ReadPrivateFile(const std::string& path, std::string* content, std::size_t maxSize);

// Writes a file atomically (temporary file in the same folder, flushed, renamed) with mode 0600.
bool WritePrivateFile(const std::string& path, const std::string& content);

// Copies a program file to a private executable (mode 0700) through a temporary beside the target
// and a rename over it: a link planted at the target is replaced, never followed, and a half-written
// copy is never run. *error says which step failed.
bool CopyPrivateProgram(const std::string& from, const std::string& to, std::string* error);

// True when nothing at all has this name, not even a dangling link; false also on other errors.
bool NothingAt(const std::string& path);

} // namespace platform
