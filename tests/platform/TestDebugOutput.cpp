#include "platform/DebugOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads everything the pipe holds now (its read end is non-blocking).
size_t Drain(int fd)
{
    size_t total = 0;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        total += static_cast<size_t>(n);
    return total;
}

} // namespace

// Standard error on a pipe nobody reads: eight threads write past its capacity, round after
// round, and every one of them comes back. A blocking write would hang in one of them.
TEST(DebugOutput, EightThreadsOverAnUndrainedPipeNeverHang)
{
    const int savedError = dup(STDERR_FILENO);
    ASSERT_GE(savedError, 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(dup2(pipeEnds[1], STDERR_FILENO), STDERR_FILENO);
    // Lines of a whole page each: a write never fits into a page already begun, so the writers
    // meet at the pipe's last free page.
    const std::string line(4095, 'x');
    bool allReturned = true;
    for (int round = 0; round < 40 && allReturned; ++round) {
        std::mutex lock;
        std::condition_variable ended;
        int running = 8;
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 50; ++i)
                    platform::DebugOutput(line);
                std::lock_guard<std::mutex> guard(lock);
                --running;
                ended.notify_all();
            });
        {
            std::unique_lock<std::mutex> guard(lock);
            allReturned = ended.wait_for(guard, std::chrono::seconds(60), [&] { return running == 0; });
        }
        // A writer stuck in a blocking write goes on once the pipe is read; then it is joined.
        while (true) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (running == 0)
                    break;
            }
            Drain(pipeEnds[0]);
            std::unique_lock<std::mutex> guard(lock);
            ended.wait_for(guard, std::chrono::milliseconds(10), [&] { return running == 0; });
        }
        for (std::thread& thread : threads)
            thread.join();
        // What was written are whole lines: pieces of at most PIPE_BUF bytes never interleave.
        EXPECT_EQ(Drain(pipeEnds[0]) % (line.size() + 1), 0u) << "round " << round;
    }
    dup2(savedError, STDERR_FILENO);
    close(savedError);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_TRUE(allReturned) << "a writer blocked on the full pipe";
}
