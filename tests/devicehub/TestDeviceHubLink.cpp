// Runs the end-to-end scenarios of devicehub_link.py against the real devicehub, one test each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

int RunScenario(const std::string& name)
{
    const char* python = std::getenv("TAVELO_PYTHON3");
    const char* source = std::getenv("TAVELO_SOURCE_DIR");
    if (!python || !source)
        return -1;
    const std::string script = std::string(source) + "/tests/devicehub/devicehub_link.py";
    std::vector<std::string> args = {python, "-u", script, name};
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

class DeviceHubLink : public testing::TestWithParam<const char*>
{
};

} // namespace

TEST_P(DeviceHubLink, Scenario)
{
    EXPECT_EQ(RunScenario(GetParam()), 0);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, DeviceHubLink,
                         testing::Values("heartbeat", "init_uninit", "dead_client_pruned", "second_instance",
                                         "bad_requests", "unauthenticated_clients", "test_hooks", "signals_and_log",
                                         "port_taken"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
