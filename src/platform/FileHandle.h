#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Plain file access for the Qt-free libraries: UTF-8 paths, positional reads at 64-bit offsets.
namespace platform {

// ReadRegular: opened without waiting on a FIFO or device, and refused (EINVAL) unless a regular
// file. ReadRegularNoLinks: the same, and a link under the name is not followed (ELOOP).
enum class EOpenMode { Read, ReadWrite, ReadRegular, ReadRegularNoLinks };

// One open file descriptor (close-on-exec). Reads are positional, so one handle can serve
// several readers without a shared file position. Move-only; the destructor closes.
class TFileHandle
{
public:
    TFileHandle() = default;
    ~TFileHandle();
    TFileHandle(TFileHandle&& other) noexcept;
    TFileHandle& operator=(TFileHandle&& other) noexcept;
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    // Read: the file must exist. ReadWrite: created (0644) when missing. False sets LastError.
    bool Open(const std::string& path, EOpenMode mode);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();
    // Size in bytes, -1 when it cannot be read.
    int64_t Size() const;
    // Up to length bytes at offset; fewer only at the end of the file; -1 on an error.
    int64_t ReadAt(int64_t offset, void* buffer, size_t length) const;
    // errno of the last failed call on this handle, 0 when none failed.
    int LastError() const { return m_lastError; }

private:
    int m_fd = -1;
    mutable int m_lastError = 0;
};

// The C library's message for an errno value.
std::string ErrorText(int errorNumber);
// True when the path names an existing file or folder.
bool PathExists(const std::string& path);
// Size of the file at path, -1 when it cannot be opened for reading.
int64_t FileSize(const std::string& path);
// Sets the size of an existing file; false when it cannot be opened or resized.
bool TruncateFile(const std::string& path, int64_t size);
// The entries directly inside folder whose names do not begin with ".", each as folder + "/" +
// name, in name order; none when the folder cannot be read.
std::vector<std::string> ListFolder(const std::string& folder);

} // namespace platform
