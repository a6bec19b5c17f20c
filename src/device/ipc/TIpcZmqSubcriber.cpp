/*
 * Connects as a SUB socket, adds topic filters and takes messages without blocking; Connect must
 * come before Subscribe, because the filter is set on the existing socket.
 */
#include "device/ipc/TIpcZmqSubcriber.h"

#include <zmq.hpp>

TIpcZmqSubcriber::~TIpcZmqSubcriber() = default;

int TIpcZmqSubcriber::Connect(const std::string& endpoint)
{
    return TIpcZmqBaseConnector::Connect(endpoint, ZMQ_SUB);
}

int TIpcZmqSubcriber::Subscribe(const std::string& topic)
{
    if (!IsConnected())
        return -1;
    Socket()->set(zmq::sockopt::subscribe, topic);
    return 0;
}

bool TIpcZmqSubcriber::Recv(zmq::message_t* message)
{
    if (!IsConnected() || !message)
        return false;
    try {
        // An empty result means that no message was waiting.
        return Socket()->recv(*message, zmq::recv_flags::dontwait).has_value();
    } catch (const zmq::error_t&) {
        return false;
    }
}
