#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// The pen stand-in (tests/fakes/pen/fake_pen.py under Debian's python3) as a child process: a
// thread collects its records line by line from its standard output, commands go to its standard
// input. The destructor ends it by its pid.
class TFakePenProcess
{
public:
    explicit TFakePenProcess(const std::vector<std::string>& options);
    ~TFakePenProcess();
    TFakePenProcess(const TFakePenProcess&) = delete;
    TFakePenProcess& operator=(const TFakePenProcess&) = delete;

    // Starts it and waits for "READY <path>"; the tty or socket path it serves.
    bool Start(std::string* path);
    // Sends one command and waits until the pen has carried it out.
    bool Command(const std::string& line);
    // Waits for the first record beginning with prefix that no earlier wait has taken.
    bool WaitFor(const std::string& prefix, std::string* line = nullptr, int timeoutMs = 10000);
    // Every record read so far that begins with prefix.
    std::vector<std::string> Records(const std::string& prefix);
    // "quit", then waits for the process to end; true when it ended by itself.
    bool Quit();

private:
    void CollectRecords();

    std::vector<std::string> m_options;
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::thread m_collector;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::string> m_records;
    std::vector<bool> m_taken;
};
