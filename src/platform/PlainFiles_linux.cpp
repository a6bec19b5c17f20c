#include "platform/FileHandle.h"
#include "platform/FileWrites_linux.h"
#include "platform/PlainFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

constexpr std::size_t kTempSuffix = 7; // "." and the six characters mkostemp fills in

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The rename is only durable once the folder's entry is on the disk too.
void SyncFolder(const std::string& path)
{
    const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// Temporaries of a write that a crash or a yanked drive cut short.
void RemoveStaleTemporaries(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const std::string prefix = path.substr(path.find_last_of('/') + 1) + ".";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + kTempSuffix - 1 && name.compare(0, prefix.size(), prefix) == 0)
            unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
}

// The mode the replaced file had; a new file may be read by whoever may read its folder.
int ModeToKeep(const std::string& path)
{
    struct stat st {
    };
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return static_cast<int>(st.st_mode & 07777);
    return 0644;
}

} // namespace

bool ReplaceFileWithMode(const std::string& path, const std::string& content, int mode, bool modeRequired, EFlush flush)
{
    const bool wait = flush == EFlush::Wait;
    // Without the waits a temporary lives only for a few calls: sweeping could take a concurrent
    // writer's from under it.
    if (wait)
        RemoveStaleTemporaries(path);
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // A vfat drive refuses modes it cannot store; there the mount options decide anyway.
    const bool modeSet = mode < 0 || fchmod(fd, static_cast<mode_t>(mode)) == 0 || !modeRequired;
    bool ok = modeSet && WriteAll(fd, content.data(), content.size()) && (!wait || fsync(fd) == 0);
    ok = close(fd) == 0 && ok;
    ok = ok && rename(name.data(), path.c_str()) == 0;
    if (!ok)
        unlink(name.data());
    else if (wait)
        SyncFolder(path);
    return ok;
}

EBoundedRead ReadBoundedFile(const std::string& path, std::size_t maxSize, std::string* content, ELinks links)
{
    content->clear();
    // Not blocking (and, for outside files, not following links): a pipe or link planted under
    // the name cannot stall a reader.
    TFileHandle file;
    if (!file.Open(path, links == ELinks::Follow ? EOpenMode::ReadRegular : EOpenMode::ReadRegularNoLinks)) {
        const int error = file.LastError();
        return error == ENOENT ? EBoundedRead::Missing
                               : (error == EINVAL ? EBoundedRead::Refused : EBoundedRead::Unopened);
    }
    const int64_t size = file.Size();
    if (size < 0)
        return EBoundedRead::Refused;
    if (static_cast<std::uint64_t>(size) > maxSize)
        return EBoundedRead::TooLarge;
    // One byte more than the size shows a file that grew meanwhile; it is read on up to the bound.
    std::string data(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t total = 0;
    for (;;) {
        const int64_t got = file.ReadAt(static_cast<int64_t>(total), &data[total], data.size() - total);
        if (got < 0)
            return EBoundedRead::Refused;
        total += static_cast<std::size_t>(got);
        if (total > maxSize)
            return EBoundedRead::TooLarge;
        if (total < data.size())
            break;
        data.resize(std::min(maxSize == SIZE_MAX ? maxSize : maxSize + 1, data.size() * 2));
    }
    data.resize(total);
    *content = std::move(data);
    return EBoundedRead::Read;
}

bool ReplaceFile(const std::string& path, const std::string& content)
{
    return ReplaceFileWithMode(path, content, ModeToKeep(path), false);
}

bool ReplaceFileUnflushed(const std::string& path, const std::string& content)
{
    return ReplaceFileWithMode(path, content, ModeToKeep(path), false, EFlush::Skip);
}

bool FlushFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = fdatasync(fd) == 0;
    close(fd);
    return flushed;
}

void FlushFileLater(const std::string& path)
{
    // The thread shares nothing with the program; an exit meanwhile only ends it early.
    std::thread([path] { FlushFile(path); }).detach();
}

bool RemoveFile(const std::string& path)
{
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool MoveFileOver(const std::string& from, const std::string& to)
{
    const int fd = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = fsync(fd) == 0;
    close(fd);
    if (!flushed || rename(from.c_str(), to.c_str()) != 0)
        return false;
    SyncFolder(to);
    return true;
}

} // namespace platform
