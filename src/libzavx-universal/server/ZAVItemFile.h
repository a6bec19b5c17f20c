#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A container file as the served items hold it: opened once, then only read by position
// (pread, sendfile with an offset), so any number of answers can read it at once.
class ZAVItemFile
{
public:
    // The file at path opened for reading; null with errorNumber set when it cannot be.
    static std::shared_ptr<const ZAVItemFile> open(const std::string& path, int& errorNumber);
    // A descriptor of its own for an already open file, e.g. the stream of a container
    // attached as an open file; null with errorNumber set on failure.
    static std::shared_ptr<const ZAVItemFile> duplicate(int descriptor, int& errorNumber);

    explicit ZAVItemFile(int descriptor) : m_fd(descriptor) {}
    ~ZAVItemFile();
    ZAVItemFile(const ZAVItemFile&) = delete;
    ZAVItemFile& operator=(const ZAVItemFile&) = delete;

    int descriptor() const { return m_fd; }
    // Up to length bytes at offset, fewer only at the end of the file; -1 on an error.
    int64_t readAt(uint64_t offset, void* buffer, size_t length) const;

private:
    int m_fd;
};
