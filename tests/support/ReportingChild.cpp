// Undefined behaviour in this process ("self") or in a child whose standard error is thrown away
// and whose end is not looked at ("child"); the test runner must fail both runs.
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
int Overflow(int by)
{
    volatile int big = INT_MAX;
    return big + by;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    if (std::strcmp(argv[1], "self") == 0)
        return Overflow(argc) == 0;
    if (std::strcmp(argv[1], "child") != 0)
        return 2;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        execl("/proc/self/exe", argv[0], "self", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return 0;
}
