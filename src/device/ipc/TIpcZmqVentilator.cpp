/*
 * Connects as a PUSH socket and hands over one message at a time.
 */
#include "device/ipc/TIpcZmqVentilator.h"

#include <zmq.hpp>

TIpcZmqVentilator::~TIpcZmqVentilator() = default;

int TIpcZmqVentilator::Connect(const std::string& endpoint)
{
    return TIpcZmqBaseConnector::Connect(endpoint, ZMQ_PUSH);
}

bool TIpcZmqVentilator::Send(zmq::message_t* message)
{
    if (!IsConnected() || !message)
        return false;
    try {
        // EAGAIN comes back as an empty result, not as an exception.
        Socket()->send(*message, zmq::send_flags::dontwait);
        return true;
    } catch (const zmq::error_t&) {
        return false;
    }
}
