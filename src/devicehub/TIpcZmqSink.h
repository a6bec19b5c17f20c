#pragma once

#include "devicehub/TIpcZmqBaseBinder.h"

namespace zmq {
class message_t;
}

// devicehub's PULL socket that receives the clients' requests; owned by the IPC thread.
class TIpcZmqSink : public TIpcZmqBaseBinder
{
public:
    TIpcZmqSink() = default;
    ~TIpcZmqSink() override;

    using TIpcZmqBaseBinder::Bind;
    int Bind(const std::string& endpoint);
    // Waits at most timeoutMs (0: not at all); true when a message came. Nothing is raised.
    bool Recv(zmq::message_t* message, int timeoutMs = 0);
};
