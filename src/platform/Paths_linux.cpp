/*
 * Finds the program's folders from the environment and /proc, and creates the private ones on
 * demand. The runtime folder is tried under XDG_RUNTIME_DIR first and under the application-data
 * folder second, and both candidates, like the short one in /tmp, must pass the same ownership
 * check. Failure is reported as an empty string, so callers have to test for it before building a
 * path.
 */
#include "platform/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

std::string EnvValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// A private folder must be ours and closed to everyone else, else another user could plant files.
bool EnsurePrivateDir(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {
    };
    // Uses lstat so that a link under this name is refused instead of being judged by its target.
    // This also covers a folder that existed before the mkdir.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace

std::string AppDataDir()
{
    std::string appData = EnvValue("APPDATA");
    if (!appData.empty())
        return appData;
    std::string xdgData = EnvValue("XDG_DATA_HOME");
    if (!xdgData.empty())
        return xdgData;
    std::string home = EnvValue("HOME");
    if (home.empty())
        return std::string();
    return home + "/.local/share";
}

std::string ProgramPath()
{
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return std::string();
    // readlink does not end the text with a null, so the length is passed explicitly.
    return std::string(buffer, static_cast<size_t>(n));
}

std::string ProgramDir()
{
    std::string path = ProgramPath();
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool MakePath(const std::string& path, unsigned mode)
{
    if (path.empty())
        return false;
    std::string::size_type pos = 0;
    // The search starts at pos + 1 to skip a leading slash: "/a/b" makes "/a" here and "/a/b"
    // after the loop.
    while ((pos = path.find('/', pos + 1)) != std::string::npos) {
        std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return false;
    struct stat st {
    };
    // EEXIST is also reported for a plain file of that name, so only this check proves there is a
    // folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string PrivateRuntimeDir()
{
    std::string runtime = EnvValue("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        std::string dir = runtime + "/tavelo";
        // A folder that fails the check is not fatal; the application-data folder is tried next.
        if (EnsurePrivateDir(dir))
            return dir;
    }
    std::string appData = AppDataDir();
    if (appData.empty() || !MakePath(appData, 0700))
        return std::string();
    std::string dir = appData + "/tavelo-runtime";
    return EnsurePrivateDir(dir) ? dir : std::string();
}

std::string ShortPrivateDir()
{
    const std::string dir = "/tmp/tavelo-" + std::to_string(geteuid());
    return EnsurePrivateDir(dir) ? dir : std::string();
}

std::size_t MaxSocketPathLength()
{
    // One byte of sun_path is left for the terminating null.
    return sizeof(sockaddr_un::sun_path) - 1;
}

} // namespace platform
