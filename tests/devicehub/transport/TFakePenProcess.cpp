/*
 * Runs the pen script as a child process connected by two pipes. Start spawns it, starts the
 * collector thread and waits for the READY record. The collector then splits the child's output
 * into records under the mutex, and WaitFor searches those, also for Command. Ending runs through
 * Quit, with a kill by the destructor if that fails.
 */
#include "tests/devicehub/transport/TFakePenProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Checks every 10 ms, and at least once even with a timeout of 0. Success also reaps the child,
// after which its pid must not be used again.
bool WaitExit(pid_t pid, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        usleep(10000);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

} // namespace

TFakePenProcess::TFakePenProcess(const std::vector<std::string>& options) : m_options(options) {}

TFakePenProcess::~TFakePenProcess()
{
    // The order matters: the child has to be gone before the join, because the collector only
    // returns when the output pipe ends, and m_out is closed last because the collector reads from
    // it.
    if (m_pid > 0 && !Quit()) {
        kill(m_pid, SIGKILL);
        WaitExit(m_pid, 5000);
    }
    if (m_in >= 0)
        close(m_in);
    if (m_collector.joinable())
        m_collector.join(); // ends with the pen's standard output
    if (m_out >= 0)
        close(m_out);
}

bool TFakePenProcess::Start(std::string* path)
{
    const char* python = std::getenv("TAVELO_PYTHON3");
    const char* source = std::getenv("TAVELO_SOURCE_DIR");
    int toChild[2], fromChild[2];
    if (!python || !source || pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        return false;
    std::vector<std::string> args = {python, "-u", std::string(source) + "/tests/fakes/pen/fake_pen.py"};
    args.insert(args.end(), m_options.begin(), m_options.end());
    // These pointers refer to the strings in args, which must not change until the spawn is done.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes are close-on-exec; the duplicates at 0 and 1 are not, so the child keeps just
    // these two ends.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    const int spawned = posix_spawn(&m_pid, python, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the child's ends, or the collector would never see the end
    // of the output.
    close(toChild[0]);
    close(fromChild[1]);
    m_in = toChild[1];
    m_out = fromChild[0];
    if (spawned != 0) {
        // Keeps the destructor from signalling or waiting for a child that does not exist.
        m_pid = -1;
        return false;
    }
    m_collector = std::thread(&TFakePenProcess::CollectRecords, this);
    std::string line;
    if (!WaitFor("READY ", &line))
        return false;
    *path = line.substr(6);
    return true;
}

void TFakePenProcess::CollectRecords()
{
    std::string buffer;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(m_out, chunk, sizeof(chunk));
        if (n <= 0)
            return;
        // A read may end in the middle of a line; the unfinished rest stays in the buffer until
        // its newline arrives.
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::size_t newline; (newline = buffer.find('\n')) != std::string::npos; buffer.erase(0, newline + 1))
            m_records.push_back(buffer.substr(0, newline));
        m_arrived.notify_all();
    }
}

bool TFakePenProcess::Command(const std::string& line)
{
    const std::string text = line + "\n";
    if (m_in < 0 || write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return false;
    // Only the first word is echoed: a line "x 1" waits for "DONE x". Without a space the whole
    // line is used.
    return WaitFor("DONE " + line.substr(0, line.find(' ')));
}

bool TFakePenProcess::WaitFor(const std::string& prefix, std::string* line, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Searches from the oldest record, so one that arrived before the call is found too. Marking
    // it as taken makes a repeated command wait for its own DONE record.
    const auto found = [&] {
        m_taken.resize(m_records.size(), false);
        for (std::size_t i = 0; i < m_records.size(); ++i) {
            if (!m_taken[i] && m_records[i].compare(0, prefix.size(), prefix) == 0) {
                m_taken[i] = true;
                if (line)
                    *line = m_records[i];
                return true;
            }
        }
        return false;
    };
    return m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), found);
}

std::vector<std::string> TFakePenProcess::Records(const std::string& prefix)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> matching;
    for (const std::string& record : m_records)
        if (record.compare(0, prefix.size(), prefix) == 0)
            matching.push_back(record);
    return matching;
}

bool TFakePenProcess::Quit()
{
    if (m_pid <= 0)
        return true;
    const std::string text = "quit\n";
    const bool sent = m_in >= 0 && write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!sent || !WaitExit(m_pid, 5000))
        return false;
    // Later calls, including the destructor's, then see that there is nothing left to end.
    m_pid = -1;
    return true;
}
