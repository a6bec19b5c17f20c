// Helpers of the devicehub benchmarks.
#include "bench/DeviceHubBenchRig.h"

#include "device/ipc/IpcLink.h"
#include "device/ipc/TIpcCurveKeys.h"
#include "device/ipc/TZAVIpcZmqMessageData.h"
#include "platform/TNamedEvent.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zmq.hpp>

extern char** environ;

namespace benchrig {
namespace {

bool WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream file(path, std::ios::binary);
    file << content;
    return static_cast<bool>(file);
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path); // what cannot be removed stays; the walk goes on
    return 0;
}

} // namespace

// Keeps fractions: 2,500,000 ns comes back as 2.5.
double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Starts args[0], which must be a path because posix_spawn does not search PATH. With pipes the
// caller gets the write end of the child's stdin and the read end of its stdout; otherwise both
// are /dev/null. A pid of -1 reports a failed start.
TChild Spawn(const std::vector<std::string>& args, bool pipes)
{
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Close-on-exec keeps the original pipe ends out of the new program; the copies made by dup2
    // on 0 and 1 lose that flag and stay open.
    if (pipes && pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the spawn call.
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    TChild child;
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the child's ends: while it held out[1] itself, reading child.output
    // would never reach end of file after the child exits.
    if (pipes) {
        close(in[0]);
        close(out[1]);
        child.input = in[1];
        child.output = out[0];
    }
    return child;
}

// Ends the child and reaps it. With quitLine the child is asked through its stdin and gets SIGTERM
// only if that write fails; without it SIGTERM is sent at once. Calling it again does nothing,
// because pid is set to -1.
void Stop(TChild& child, const char* quitLine)
{
    if (child.pid <= 0)
        return;
    if (quitLine && child.input >= 0 && write(child.input, quitLine, std::strlen(quitLine)) < 0)
        kill(child.pid, SIGTERM);
    else if (!quitLine)
        kill(child.pid, SIGTERM);
    // Up to 100 waits of 100 ms allow about 10 seconds for an orderly exit.
    for (int i = 0; i < 100 && waitpid(child.pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Zero means the child is still running. If the loop has already reaped it, waitpid returns -1
    // here and no signal goes to a pid that may belong to another process.
    if (waitpid(child.pid, nullptr, WNOHANG) == 0) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
    }
    child.pid = -1;
}

// Blocks until a line starting with prefix arrives and leaves it in line without its newline.
// Lines before it are dropped. An empty prefix matches nothing, so the call then reads until the
// pipe closes and returns false.
bool ReadRecord(int fd, const std::string& prefix, std::string* line)
{
    line->clear();
    char c = 0;
    // One byte per read leaves whatever follows the record in the pipe for the next call.
    while (read(fd, &c, 1) == 1) {
        if (c != '\n') {
            line->push_back(c);
            continue;
        }
        if (!prefix.empty() && line->compare(0, prefix.size(), prefix) == 0)
            return true;
        line->clear();
    }
    return false;
}

bool MakePenDrive(const std::string& drive, const std::string& serial)
{
    // The tree is built under another name and renamed at the end, so the drive appears under its
    // own name with its description file already in it.
    const std::string staging = drive + ".new";
    return mkdir(staging.c_str(), 0755) == 0 && mkdir((staging + "/Info").c_str(), 0755) == 0
           && WriteFile(staging + "/Info/ZAVDeviceDesc.ini", "device sn:      " + serial + "\r\n")
           && rename(staging.c_str(), drive.c_str()) == 0;
}

// An empty path asks for a pty, any other one for a socket at that path. On success where receives
// the text after the first space of the READY line, so "READY /dev/pts/5" gives "/dev/pts/5". On
// failure the pen is already stopped and its pid is -1.
TChild StartPen(const std::string& path, const std::string& serial, std::string* where)
{
    // With an information block the program's device processor takes as a pen it can open.
    std::vector<std::string> args = {"/usr/bin/python3",
                                     "-u",
                                     std::string(TAVELO_SOURCE_PATH) + "/tests/fakes/pen/fake_pen.py",
                                     "--serial",
                                     serial,
                                     "--tick-ms",
                                     "100",
                                     "--model",
                                     "ZAV-3705",
                                     "--version",
                                     "V1.2 svn:2026;release",
                                     "--firmware",
                                     "0x0103a2f0",
                                     "--identifier",
                                     "3705a1b2c3d4e5f60718293a4b5c6d7e"};
    if (path.empty()) {
        args.push_back("--pty");
    } else {
        args.push_back("--hid-socket");
        args.push_back(path);
    }
    TChild pen = Spawn(args, true);
    std::string line;
    if (pen.pid <= 0 || !ReadRecord(pen.output, "READY", &line)) {
        Stop(pen, nullptr);
        return pen;
    }
    *where = line.substr(line.find(' ') + 1);
    return pen;
}

// Runs a copy of devicehub from inside folder. The child is returned even when ready is false, so
// the caller has to stop it in both cases.
TChild StartHub(const std::string& folder, bool* ready)
{
    mkdir(folder.c_str(), 0755);
    std::ifstream from(std::string(TAVELO_BIN_PATH) + "/devicehub", std::ios::binary);
    // The temporary stream closes at the end of this statement; Linux refuses to execute a file
    // still open for writing.
    std::ofstream(folder + "/devicehub", std::ios::binary) << from.rdbuf();
    // A file created by a stream has no execute permission.
    chmod((folder + "/devicehub").c_str(), 0755);
    TChild hub = Spawn({folder + "/devicehub"}, false);
    const Clock::time_point start = Clock::now();
    // Polls every 10 ms for at most 15 seconds.
    while (!platform::TNamedEvent::IsSet(ipc::kReadyEventName) && MillisecondsSince(start) < 15000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    *ready = hub.pid > 0 && platform::TNamedEvent::IsSet(ipc::kReadyEventName);
    return hub;
}

void ConnectCurve(zmq::socket_t& socket, const TIpcCurveKeys& keys, const char* endpoint)
{
    // The keys have to be set before connect, as ZeroMQ applies them only to connections made
    // afterwards.
    socket.set(zmq::sockopt::curve_serverkey, keys.ServerPublic());
    socket.set(zmq::sockopt::curve_publickey, keys.ClientPublic());
    socket.set(zmq::sockopt::curve_secretkey, keys.ClientSecret());
    // Closing the socket drops unsent messages, so shutting down the context does not wait for a
    // peer that is gone.
    socket.set(zmq::sockopt::linger, 0);
    socket.connect(endpoint);
}

// The event id and data of a device-event message; -1 for anything else.
int EventOf(const zmq::message_t& message, std::string* data)
{
    TZAVIpcZmqMessageData record;
    std::uint8_t head[4] = {};
    if (record.Parse(&message) != 0 || record.IpcName() != ipc::kDeviceEventTopic
        || !record.GetInlineData(head, sizeof(head), 0, sizeof(head)))
        return -1;
    // The string gets its full length first, because the copy writes straight into its buffer.
    data->assign(record.FirstParamLength(), '\0');
    record.CopyFirstParam(&(*data)[0], static_cast<std::uint32_t>(data->size()));
    // The id is stored lowest byte first: 01 02 00 00 gives 1 + 2 * 256 = 513.
    return head[0] | (head[1] << 8) | (head[2] << 16) | (head[3] << 24);
}

// Empty data accepts any data for the id. Events that do not match are consumed, so a later call
// cannot find them.
bool WaitEvent(zmq::socket_t& events, int id, const std::string& data, int timeoutMs)
{
    const Clock::time_point start = Clock::now();
    while (MillisecondsSince(start) < timeoutMs) {
        zmq::pollitem_t item = {static_cast<void*>(events), 0, ZMQ_POLLIN, 0};
        // The short poll lets the deadline be checked about every 10 ms while nothing arrives.
        zmq::poll(&item, 1, std::chrono::milliseconds(10));
        zmq::message_t message;
        std::string got;
        // One wake-up may stand for several queued messages, so the queue is emptied before
        // polling again.
        while (events.recv(message, zmq::recv_flags::dontwait))
            if (EventOf(message, &got) == id && (data.empty() || got == data))
                return true;
    }
    return false;
}

namespace {

// A socket bound to the loopback port (0: any free one); -1 when the port is taken.
int BindLoopback(int port, int* bound)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t size = sizeof(address);
    // getsockname supplies the real number when port was 0. On success the caller owns the
    // descriptor, and the port stays taken until it is closed.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    *bound = ntohs(address.sin_port);
    return fd;
}

} // namespace

// Looks for two neighbouring free ports and publishes the lower one in the environment. Spawn
// hands the environment to its children, so this has to run before the processes that read the
// variable. After 50 failed attempts the variable is left as it was.
void UseFreeLinkPorts()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        int first = 0, second = 0;
        const int a = BindLoopback(0, &first);
        // The first socket stays open while the second is tried. 65535 is excluded because 65536
        // would wrap to 0 in 16 bits and bind to any port.
        const int b = a >= 0 && first < 65535 ? BindLoopback(first + 1, &second) : -1;
        if (a >= 0)
            close(a);
        if (b >= 0) {
            close(b);
            setenv("TAVELO_TEST_LINK_PORT", std::to_string(first).c_str(), 1);
            return;
        }
    }
}

// Creates a new, uniquely named folder under TMPDIR, or under /tmp when that is unset or empty. An
// empty result means it could not be created.
std::string MakeRoot(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable, null-terminated buffer.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    return mkdtemp(path.data()) ? std::string(path.data()) : std::string();
}

void RemoveTree(const std::string& root)
{
    // FTW_DEPTH visits the contents before their folder, which can only be removed once empty.
    // FTW_PHYS does not follow symbolic links, so a link is removed and its target stays.
    nftw(root.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace benchrig
