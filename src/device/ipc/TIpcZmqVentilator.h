#pragma once

#include "device/ipc/TIpcZmqBaseConnector.h"

#include <string>

namespace zmq {
class message_t;
}

// The PUSH socket that carries requests to devicehub's pull socket. A send never waits: with no
// live server the request is dropped and its caller times out.
class TIpcZmqVentilator : public TIpcZmqBaseConnector
{
public:
    TIpcZmqVentilator() = default;
    ~TIpcZmqVentilator() override;

    using TIpcZmqBaseConnector::Connect;
    int Connect(const std::string& endpoint);
    // False without a socket or on a ZeroMQ failure; a send ZeroMQ could not queue now (EAGAIN)
    // also counts as sent, as the request then ends in its caller's time-out.
    bool Send(zmq::message_t* message);
};
