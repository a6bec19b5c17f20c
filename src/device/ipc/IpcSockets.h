#pragma once

#include <memory>

namespace zmq {
class context_t;
class socket_t;
} // namespace zmq

// Socket set-up shared by both ends of the device link.
namespace ipc {

// A context of its own for one socket: one I/O thread, at most 1023 sockets. Throws zmq::error_t.
std::unique_ptr<zmq::context_t> MakeLinkContext();

// Receiving sockets refuse any message larger than the largest record (212 + 10485760 bytes).
void LimitIncomingSize(zmq::socket_t& socket, int socketType);

} // namespace ipc
