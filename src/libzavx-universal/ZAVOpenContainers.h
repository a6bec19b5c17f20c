#pragma once

#include "libzavx-universal/server/ZAVItemFile.h"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>

// The registered containers' open files, at most a bounded number at once: a large library
// must leave descriptors for the server's sockets and for everything else of the host. The
// least recently used one is closed first (answers still reading it keep it until they end);
// a container is reopened by path, and served only while the path still names the file that
// was registered (same device and inode).
class ZAVOpenContainers
{
public:
    using FilePtr = std::shared_ptr<const ZAVItemFile>;

    // limit 0: a share of the process's descriptor limit (a quarter, 4 to 64 files).
    explicit ZAVOpenContainers(size_t limit = 0);
    ZAVOpenContainers(const ZAVOpenContainers&) = delete;
    ZAVOpenContainers& operator=(const ZAVOpenContainers&) = delete;

    // Opens the container at path for its registration; identity gets the file's. Null, with
    // errorNumber set, when it cannot be opened.
    FilePtr add(const std::string& path, ZAVItemFile::Identity& identity, int& errorNumber);
    // The open file of a registered container, reopened when it was closed. Null when it
    // cannot be opened or the path now names another file.
    FilePtr get(const std::string& path, const ZAVItemFile::Identity& identity);
    void remove(const std::string& path);
    void clear();
    size_t openCount() const;
    size_t limit() const { return m_limit; }

private:
    struct Entry {
        std::string path;
        FilePtr file;
    };
    void keep(const std::string& path, FilePtr file);

    const size_t m_limit;
    std::list<Entry> m_open; // most recently used first
    mutable std::mutex m_lock;
};
