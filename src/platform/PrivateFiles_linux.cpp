#include "platform/PrivateFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

bool WriteAll(int fd, const std::string& content)
{
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool MakePrivateDir(const std::string& path)
{
    if (path.empty() || (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST))
        return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    return (st.st_mode & 0777) == 0700 || chmod(path.c_str(), 0700) == 0;
}

int OpenPrivateFile(const std::string& path, int flags)
{
    int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

bool ReadPrivateFile(const std::string& path, std::string* content, std::size_t maxSize)
{
    int fd = OpenPrivateFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && (st.st_mode & 077) == 0 && static_cast<std::size_t>(st.st_size) <= maxSize;
    std::vector<char> buffer(maxSize + 1);
    ssize_t n = ok ? read(fd, buffer.data(), buffer.size()) : -1;
    close(fd);
    if (n < 0 || static_cast<std::size_t>(n) > maxSize)
        return false;
    content->assign(buffer.data(), static_cast<std::size_t>(n));
    return true;
}

bool WritePrivateFile(const std::string& path, const std::string& content)
{
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(name.data(), path.c_str()) == 0)
        return true;
    unlink(name.data());
    return false;
}

} // namespace platform
