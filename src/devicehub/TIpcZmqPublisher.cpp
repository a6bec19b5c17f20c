/*
 * Binds the base class's socket as ZMQ_PUB and sends on it, turning a missing socket, a null
 * message or a ZeroMQ error into false.
 */
#include "devicehub/TIpcZmqPublisher.h"

#include <zmq.hpp>

TIpcZmqPublisher::~TIpcZmqPublisher() = default;

int TIpcZmqPublisher::Bind(const std::string& endpoint)
{
    return TIpcZmqBaseBinder::Bind(endpoint, ZMQ_PUB);
}

bool TIpcZmqPublisher::Send(zmq::message_t* message)
{
    if (!IsBound() || !message)
        return false;
    try {
        return Socket()->send(*message, zmq::send_flags::none).has_value();
    } catch (const zmq::error_t&) {
        return false;
    }
}
