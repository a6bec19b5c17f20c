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

    // The file's device and inode, which tell whether a path still names this file.
    struct Identity {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const Identity& other) const { return device == other.device && inode == other.inode; }
    };

    explicit ZAVItemFile(int descriptor);
    ~ZAVItemFile();
    ZAVItemFile(const ZAVItemFile&) = delete;
    ZAVItemFile& operator=(const ZAVItemFile&) = delete;

    int descriptor() const { return m_fd; }
    const Identity& identity() const { return m_identity; }
    // Up to length bytes at offset, fewer only at the end of the file; -1 on an error.
    int64_t readAt(uint64_t offset, void* buffer, size_t length) const;

private:
    int m_fd;
    Identity m_identity;
};
