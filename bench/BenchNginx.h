#pragma once

#include <string>
#include <sys/types.h>

// Debian's nginx-light as the benchmarks' reference server: started in the foreground on a
// loopback port over the files of one folder, with a configuration of its own in that folder.
namespace benchnginx {

// A connected loopback socket, -1 when nothing listens on the port.
int ConnectTo(int port);
// A loopback port with no listener at the moment.
int FreePort();
// nginx serving folder on 127.0.0.1:port; its pid, or -1 (not installed, or it did not come up).
// With accessLog, every request it answers is a line of AccessLog(folder).
pid_t Start(const std::string& folder, int port, int workers, bool accessLog = false);
std::string AccessLog(const std::string& folder);
// The number of requests in the access log so far.
long LoggedRequests(const std::string& folder);
// Stops it by its pid and removes what Start wrote into folder.
void Stop(pid_t pid, const std::string& folder);

} // namespace benchnginx
