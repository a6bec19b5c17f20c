/*
 * Binds the base class's socket as ZMQ_PULL and takes single messages from it, polling first when
 * a wait is asked for.
 */
#include "devicehub/TIpcZmqSink.h"

#include <zmq.hpp>

TIpcZmqSink::~TIpcZmqSink() = default;

int TIpcZmqSink::Bind(const std::string& endpoint)
{
    return TIpcZmqBaseBinder::Bind(endpoint, ZMQ_PULL);
}

bool TIpcZmqSink::Recv(zmq::message_t* message, int timeoutMs)
{
    if (!IsBound() || !message)
        return false;
    try {
        if (timeoutMs > 0) {
            zmq::pollitem_t item{Socket()->handle(), 0, ZMQ_POLLIN, 0};
            if (zmq::poll(&item, 1, std::chrono::milliseconds(timeoutMs)) <= 0)
                return false;
        }
        // The poll has done the waiting, so this never blocks; a negative timeout skips the poll
        // too.
        return Socket()->recv(*message, zmq::recv_flags::dontwait).has_value();
    } catch (const zmq::error_t&) {
        return false;
    }
}
