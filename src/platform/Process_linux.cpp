/*
 * Starts detached programs and tells whether a process id is still in use by a running process.
 * The liveness check asks kill first and then /proc, because kill also succeeds for a zombie.
 */
#include "platform/Process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

// The state letter of /proc/<pid>/stat follows the parenthesised command name.
char ProcessState(unsigned long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The name may itself contain parentheses, so the last one counts: in "42 (a) b) S 1" it is at
    // index 8 and the state S at 10.
    std::string::size_type close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return '\0';
    return text[close + 2];
}

} // namespace

unsigned long CurrentProcessId()
{
    return static_cast<unsigned long>(getpid());
}

unsigned long CurrentSessionId()
{
    return static_cast<unsigned long>(getsid(0));
}

bool IsProcessAlive(unsigned long pid)
{
    if (pid == 0 || pid > static_cast<unsigned long>(INT32_MAX))
        return false;
    // EPERM still proves that the process exists, under another user.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    char state = ProcessState(pid);
    return state != '\0' && state != 'Z' && state != 'X';
}

pid_t SpawnDetached(const std::string& path, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // posix_spawn finds the end of the arguments by this null; the pointers borrow from args,
    // which outlives the call.
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0)
        return -1;
    // The child starts with no signal blocked or ignored, whatever this process did to its own.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // posix_spawn returns its error number, while callers expect it in errno.
        errno = rc;
        return -1;
    }
    // Without a waitpid the ended child would remain a zombie until this process exits.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

} // namespace platform
