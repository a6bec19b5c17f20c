/*
 * Gives the sockets of the link their context settings and caps the size of what they receive.
 */
#include "device/ipc/IpcSockets.h"

#include "device/ipc/TZAVIpcZmqMessageData.h"

#include <zmq.hpp>

namespace ipc {

std::unique_ptr<zmq::context_t> MakeLinkContext()
{
    auto context = std::make_unique<zmq::context_t>();
    context->set(zmq::ctxopt::io_threads, 1);
    context->set(zmq::ctxopt::max_sockets, 1023);
    return context;
}

void LimitIncomingSize(zmq::socket_t& socket, int socketType)
{
    // Other socket types keep libzmq's default. The option affects later binds and connects, so it
    // must be set before them.
    if (socketType == ZMQ_SUB || socketType == ZMQ_PULL)
        socket.set(zmq::sockopt::maxmsgsize,
                   static_cast<int64_t>(TZAVIpcZmqMessageData::kHeaderSize) + TZAVIpcZmqMessageData::kMaxPayload);
}

} // namespace ipc
