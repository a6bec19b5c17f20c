#include "platform/FileWrites_linux.h"
#include "platform/PlainFiles.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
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

bool ReplaceFileWithMode(const std::string& path, const std::string& content, int mode)
{
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = (mode < 0 || fchmod(fd, static_cast<mode_t>(mode)) == 0) && WriteAll(fd, content.data(), content.size())
        && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(name.data(), path.c_str()) == 0;
    if (!ok)
        unlink(name.data());
    return ok;
}

EBoundedRead ReadBoundedFile(const std::string& path, std::size_t maxSize, std::string* content)
{
    content->clear();
    // Not blocking, not following links: a pipe or link planted under the name cannot stall a reader.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? EBoundedRead::Missing : EBoundedRead::Unopened;
    struct stat st
    {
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
    return ReplaceFileWithMode(path, content, -1);
}

bool RemoveFile(const std::string& path)
{
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace platform
