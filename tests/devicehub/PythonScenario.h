#pragma once

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

// The exit status of a scenario that cannot run here (it prints why).
constexpr int kScenarioSkipped = 77;

// Runs one scenario of a python script in tests/devicehub with Debian's python3 and returns its
// exit status (0 passed, kScenarioSkipped), -1 when it could not be run.
inline int RunPythonScenario(const std::string& scriptName, const std::string& scenario)
{
    const char* python = std::getenv("TAVELO_PYTHON3");
    const char* source = std::getenv("TAVELO_SOURCE_DIR");
    if (!python || !source)
        return -1;
    const std::string script = std::string(source) + "/tests/devicehub/" + scriptName;
    std::vector<std::string> args = {python, "-u", script, scenario};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, python, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
