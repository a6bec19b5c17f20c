/*
 * Runs nginx as a child process over one folder and counts the requests it logs. Start writes a
 * configuration into the folder, spawns nginx and polls with ConnectTo until the port answers, so
 * a returned pid means connections are accepted. The port comes from the caller, who can get one
 * from FreePort. Stop needs that pid and the same folder, because nothing is remembered between
 * calls.
 */
#include "bench/BenchNginx.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace benchnginx {

int ConnectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    // Start calls this up to 500 times, so a refused attempt must not keep its descriptor.
    if (fd >= 0)
        ::close(fd);
    return -1;
}

int FreePort()
{
    // The port is left at 0, so the kernel picks a free one at bind and getsockname writes it back
    // into address.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string AccessLog(const std::string& folder)
{
    return folder + "/nginx-access.log";
}

// A log that cannot be opened counts as 0 requests.
long LoggedRequests(const std::string& folder)
{
    std::ifstream in(AccessLog(folder));
    long lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

pid_t Start(const std::string& folder, int port, int workers, bool accessLog)
{
    const char* binary = "/usr/sbin/nginx";
    if (::access(binary, X_OK) != 0)
        return -1;
    const std::string config = folder + "/nginx.conf";
    std::ofstream out(config);
    // Started as root, nginx would otherwise switch its workers to an unprivileged user, who may
    // have no access to the folder.
    if (::geteuid() == 0)
        out << "user root;\n";
    // Staying in the foreground keeps the spawned pid that of the nginx master, which Stop signals
    // and waits for.
    out << "daemon off;\nworker_processes " << workers << ";\npid " << folder << "/nginx.pid;\n"
        << "error_log " << folder << "/nginx-error.log;\n"
        << "events { worker_connections 4096; }\n"
        << "http {\n  access_log " << (accessLog ? AccessLog(folder) : std::string("off"))
        << ";\n  sendfile on;\n  tcp_nopush on;\n"
        << "  client_body_temp_path " << folder << "/body;\n  proxy_temp_path " << folder << "/proxy;\n"
        << "  fastcgi_temp_path " << folder << "/fastcgi;\n"
        << "  types { video/mp4 mp4; }\n  default_type application/octet-stream;\n"
        << "  server { listen 127.0.0.1:" << port << "; root " << folder << "; }\n}\n";
    // The text must be on disk before nginx reads it.
    out.close();
    const char* argv[] = {binary, "-p", folder.c_str(), "-c", config.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, binary, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    // 500 tries with 10 ms pauses give nginx about 5 seconds.
    for (int i = 0; i < 500; ++i) {
        const int fd = ConnectTo(port);
        if (fd >= 0) {
            ::close(fd);
            return pid;
        }
        int status = 0;
        // nginx has already exited, for example over a port in use; this call also reaps it.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return -1;
        usleep(10000);
    }
    ::kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return -1;
}

void Stop(pid_t pid, const std::string& folder)
{
    // A pid of -1 must not reach kill, where it means every process the caller may signal. The
    // files are removed even then.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        // Removal waits for the exit, as a running nginx still uses these files.
        waitpid(pid, nullptr, 0);
    }
    for (const char* name : {"/nginx.conf", "/nginx-error.log", "/nginx-access.log", "/nginx.pid"})
        std::remove((folder + name).c_str());
    for (const char* sub : {"/body", "/proxy", "/fastcgi"})
        ::rmdir((folder + sub).c_str());
}

} // namespace benchnginx
