/*
 * Recognises another process as this program by comparing its /proc owner and executable link with
 * our own, and signals it only after that check.
 */
#include "platform/ProcessIdentity.h"

#include <climits>
#include <csignal>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string LinkTarget(const std::string& path)
{
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    // readlink cuts long targets silently, so a completely filled buffer counts as failure.
    return length > 0 && static_cast<std::size_t>(length) < sizeof target ? std::string(target, length) : std::string();
}

} // namespace

bool IsOwnProgram(unsigned long pid)
{
    // Zero or a value turned negative by the cast would make kill address process groups.
    if (pid == 0 || pid > static_cast<unsigned long>(INT32_MAX) || pid == static_cast<unsigned long>(getpid()))
        return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat st {
    };
    if (stat(proc.c_str(), &st) != 0 || st.st_uid != getuid())
        return false;
    const std::string program = LinkTarget(proc + "/exe");
    // Two unreadable links would otherwise compare equal.
    return !program.empty() && program == LinkTarget("/proc/self/exe");
}

bool TerminateOwnProgram(unsigned long pid)
{
    return IsOwnProgram(pid) && kill(static_cast<pid_t>(pid), SIGTERM) == 0;
}

bool RunsElevated()
{
    return geteuid() == 0;
}

} // namespace platform
