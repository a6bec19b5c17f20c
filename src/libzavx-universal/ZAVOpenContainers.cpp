/*
 * Keeps a bounded list of open container files, ordered from most to least recently used, under
 * one mutex. add opens a file and reports its identity; get later returns the listed file or
 * reopens the path and compares the result with that identity. Both store what they opened through
 * keep, which drops entries from the back once the limit is exceeded.
 */
#include "libzavx-universal/ZAVOpenContainers.h"

#include "libzavx-universal/ZAVMisc.h"

#include "platform/OpenFileLimit.h"

#include <algorithm>
#include <cstring>

namespace {

const size_t kMinOpen = 4;
const size_t kMaxOpen = 64;

size_t defaultLimit()
{
    // A quarter of the process's limit, held between 4 and 64: a limit of 100 gives 25, and 1024
    // gives 64.
    return std::clamp<size_t>(platform::OpenFileLimit() / 4, kMinOpen, kMaxOpen);
}

} // namespace

ZAVOpenContainers::ZAVOpenContainers(size_t limit) : m_limit(limit > 0 ? limit : defaultLimit()) {}

ZAVOpenContainers::FilePtr ZAVOpenContainers::add(const std::string& path, ZAVItemFile::Identity& identity,
                                                  int& errorNumber)
{
    FilePtr file = ZAVItemFile::open(path, errorNumber);
    if (!file)
        return nullptr;
    identity = file->identity();
    keep(path, file);
    return file;
}

ZAVOpenContainers::FilePtr ZAVOpenContainers::get(const std::string& path, const ZAVItemFile::Identity& identity)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto found = std::find_if(m_open.begin(), m_open.end(), [&](const Entry& e) { return e.path == path; });
        if (found != m_open.end()) {
            // Moves the entry to the front without copying it; splice leaves the iterator valid,
            // so found can still be read afterwards.
            m_open.splice(m_open.begin(), m_open, found);
            return found->file;
        }
    }
    int errorNumber = 0;
    FilePtr file = ZAVItemFile::open(path, errorNumber);
    if (!file) {
        ZAV_WARN("container %s cannot be opened: %s\n", path.c_str(), std::strerror(errorNumber));
        return nullptr;
    }
    if (!(file->identity() == identity)) {
        ZAV_WARN("container %s was replaced since it was registered, not served\n", path.c_str());
        return nullptr;
    }
    keep(path, file);
    return file;
}

void ZAVOpenContainers::keep(const std::string& path, FilePtr file)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The lock is not held while a file is opened, so two threads may both open one path. Removing
    // the earlier entry keeps one per path.
    m_open.remove_if([&](const Entry& e) { return e.path == path; });
    m_open.push_front(Entry{path, std::move(file)});
    while (m_open.size() > m_limit)
        m_open.pop_back();
}

void ZAVOpenContainers::remove(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_open.remove_if([&](const Entry& e) { return e.path == path; });
}

void ZAVOpenContainers::clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_open.clear();
}

size_t ZAVOpenContainers::openCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_open.size();
}
