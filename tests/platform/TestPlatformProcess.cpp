#include "platform/LoopbackPorts.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Field 6 of /proc/<pid>/stat: the session id.
long SessionOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The command name before this point stands in parentheses and may itself hold spaces or
    // parentheses, so fields are counted from the last ")". The 2 skips it and the space.
    std::string rest = text.substr(text.rfind(')') + 2);
    char state = 0;
    long ppid = 0, pgrp = 0, session = 0;
    std::sscanf(rest.c_str(), "%c %ld %ld %ld", &state, &ppid, &pgrp, &session);
    return session;
}

bool WaitUntilGone(pid_t pid)
{
    // 500 rounds of 10 ms: gives up after about 5 seconds.
    for (int i = 0; i < 500; ++i) {
        if (!platform::IsProcessAlive(static_cast<unsigned long>(pid)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(PlatformProcess, AliveCheckTreatsZombiesAsGone)
{
    EXPECT_TRUE(platform::IsProcessAlive(static_cast<unsigned long>(getpid())));
    EXPECT_FALSE(platform::IsProcessAlive(0));
    EXPECT_FALSE(platform::IsProcessAlive(0xFFFFFFFFul));

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pause();
        // _exit keeps the child from running the exit handlers it inherited from the test program.
        _exit(0);
    }
    EXPECT_TRUE(platform::IsProcessAlive(static_cast<unsigned long>(child)));
    kill(child, SIGKILL);
    siginfo_t info{};
    // Wait for the end without reaping: the child stays a zombie.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(platform::IsProcessAlive(static_cast<unsigned long>(child)));
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(platform::IsProcessAlive(static_cast<unsigned long>(child)));
}

TEST(PlatformProcess, DetachedStartRunsInItsOwnSession)
{
    pid_t pid = platform::SpawnDetached("/bin/sleep", {"sleep", "30"});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(platform::IsProcessAlive(static_cast<unsigned long>(pid)));
    // A session leader's session id equals its own pid.
    EXPECT_EQ(SessionOf(pid), static_cast<long>(pid));
    kill(pid, SIGTERM);
    EXPECT_TRUE(WaitUntilGone(pid));

    EXPECT_EQ(platform::SpawnDetached("/no/such/program", {"x"}), -1);
}

TEST(PlatformProcess, LoopbackPortCheckFindsFiftyPorts)
{
    unsigned used = 99, failed = 99, success = 0;
    // failed starts at 99 and success at 0, so the expected 0 and 50 must have been written by the
    // call.
    EXPECT_EQ(platform::MakesureEnoughTcpPort(&used, &failed, &success), 0);
    EXPECT_EQ(success, 50u);
    EXPECT_EQ(failed, 0u);
    EXPECT_LT(used, 5000u);
}
