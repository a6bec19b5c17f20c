/*
 * Hands a URL to the desktop's own handler: xdg-open is looked up in the absolute folders of PATH
 * and started detached with the URL as its argument.
 */
#include "platform/DesktopOpen.h"

#include "platform/Process.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // A name with a slash is a path already, not something to look up, so it gives an empty result
    // like an empty name does.
    if (!path || name.empty() || name.find('/') != std::string::npos)
        return std::string();
    const std::string folders(path);
    std::string::size_type start = 0;
    // For "/bin:/sbin" (10 characters) the last entry sets start to 11, which ends the loop.
    while (start <= folders.size()) {
        std::string::size_type end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        // An empty or relative entry would run a file of the working folder.
        if (folder.empty() || folder[0] != '/')
            continue;
        const std::string candidate = folder + "/" + name;
        struct stat info {
        };
        // Folders usually carry execute bits too, so the regular file test is needed beside
        // access.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

bool OpenWithDesktop(const std::string& url)
{
    // A leading "-" would be read as an option.
    if (url.empty() || url[0] == '-')
        return false;
    const std::string opener = FindOnPath("xdg-open");
    if (opener.empty())
        return false;
    return SpawnDetached(opener, {"xdg-open", url}) > 0;
}

} // namespace platform
