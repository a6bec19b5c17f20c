#include "devicehub/PenFiles.h"

#include "platform/DriveLetters.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace devicehub {
namespace {

bool WriteAll(int fd, const std::string& content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

EPenFileRead ReadPenFile(const std::string& drivePath, std::size_t maxSize, std::string* content)
{
    content->clear();
    const std::string path = platform::ResolveDrivePath(drivePath);
    const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || path.empty() ? EPenFileRead::Missing : EPenFileRead::Refused;
    struct stat st {};
    EPenFileRead result = EPenFileRead::Refused;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= maxSize) {
        std::vector<char> buffer(maxSize + 1);
        std::size_t total = 0;
        ssize_t n = 0;
        while (total <= maxSize && (n = read(fd, buffer.data() + total, buffer.size() - total)) > 0)
            total += static_cast<std::size_t>(n);
        if (n >= 0 && total <= maxSize) {
            content->assign(buffer.data(), total);
            result = EPenFileRead::Read;
        }
    }
    close(fd);
    return result;
}

bool WritePenFile(const std::string& drivePath, const std::string& content)
{
    const std::string path = platform::ResolveDrivePath(drivePath);
    if (path.empty())
        return false;
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, content) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(name.data(), path.c_str()) == 0;
    if (!ok)
        unlink(name.data());
    return ok;
}

bool RemovePenFile(const std::string& drivePath)
{
    const std::string path = platform::ResolveDrivePath(drivePath);
    return !path.empty() && (unlink(path.c_str()) == 0 || errno == ENOENT);
}

} // namespace devicehub
