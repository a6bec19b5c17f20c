#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

class TIpcCurveKeys;

namespace zmq {
class message_t;
class socket_t;
} // namespace zmq

// What the devicehub benchmarks share: child processes, pen drive folders, the private copy of
// devicehub and the link's CURVE client sockets.
namespace benchrig {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start);

// A child process with its standard input (and output, when wanted) on pipes.
struct TChild {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
};

TChild Spawn(const std::vector<std::string>& args, bool pipes);
// Ends the child (quitLine on its input, else SIGTERM; SIGKILL after 10 s) and reaps it.
void Stop(TChild& child, const char* quitLine);
// Reads the stand-in's records line by line: waits for one that starts with prefix, or keeps
// draining them (prefix empty) so that the stand-in never blocks on a full pipe.
bool ReadRecord(int fd, const std::string& prefix, std::string* line);
// A test drive folder with the pen's descriptor, appearing at once as a mount would.
bool MakePenDrive(const std::string& drive, const std::string& serial);
// The pen stand-in on the HID test socket at path (or on a pseudo-terminal when path is empty);
// *where gets the path it reported.
TChild StartPen(const std::string& path, const std::string& serial, std::string* where);
// devicehub copied into folder and started there; waits for its ready event (15 s).
TChild StartHub(const std::string& folder, bool* ready);
// Connects a client socket to endpoint with the link's client keys.
void ConnectCurve(zmq::socket_t& socket, const TIpcCurveKeys& keys, const char* endpoint);
// The event id and data of a device-event message; -1 for anything else.
int EventOf(const zmq::message_t& message, std::string* data);
// Waits for device event id (with that data, unless data is empty) on a subscriber of the events.
bool WaitEvent(zmq::socket_t& events, int id, const std::string& data, int timeoutMs);
// Moves the device link to a free loopback port pair (TAVELO_TEST_LINK_PORT) for this process and
// the devicehub it starts, so that a bench never meets another link on the machine.
void UseFreeLinkPorts();
// A fresh folder under TMPDIR; empty when none could be made.
std::string MakeRoot(const char* name);
void RemoveTree(const std::string& root);

} // namespace benchrig
