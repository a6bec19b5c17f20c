#include "platform/FileWrites_linux.h"
#include "platform/PlainFiles.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

bool ReplaceFileWithMode(const std::string& path, const std::string& content, int mode, bool modeRequired)
{
    RemoveStaleTemporaries(path);
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // A vfat drive refuses modes it cannot store; there the mount options decide anyway.
    const bool modeSet = mode < 0 || fchmod(fd, static_cast<mode_t>(mode)) == 0 || !modeRequired;
    bool ok = modeSet && WriteAll(fd, content.data(), content.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(name.data(), path.c_str()) == 0;
    if (!ok)
        unlink(name.data());
    else
        SyncFolder(path);
    return ok;
}

EBoundedRead ReadBoundedFile(const std::string& path, std::size_t maxSize, std::string* content)
{
    content->clear();
    // Not blocking, not following links: a pipe or link planted under the name cannot stall a reader.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? EBoundedRead::Missing : EBoundedRead::Unopened;
    struct stat st {
    };
    EBoundedRead result = EBoundedRead::Refused;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= maxSize) {
        std::vector<char> buffer(maxSize + 1);
        std::size_t total = 0;
        ssize_t n = 0;
        while (total <= maxSize && (n = read(fd, buffer.data() + total, buffer.size() - total)) > 0)
            total += static_cast<std::size_t>(n);
        if (n >= 0 && total <= maxSize) {
            content->assign(buffer.data(), total);
            result = EBoundedRead::Read;
        }
    }
    close(fd);
    return result;
}

bool ReplaceFile(const std::string& path, const std::string& content)
{
    return ReplaceFileWithMode(path, content, ModeToKeep(path), false);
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
