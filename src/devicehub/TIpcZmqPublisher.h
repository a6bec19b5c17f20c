#pragma once

#include "devicehub/TIpcZmqBaseBinder.h"

namespace zmq {
class message_t;
}

// devicehub's PUB socket: replies, device events and heartbeats to every client. Shared by
// several threads, each send inside the publish lock (see IpcPublish.h).
class TIpcZmqPublisher : public TIpcZmqBaseBinder
{
public:
    TIpcZmqPublisher() = default;
    ~TIpcZmqPublisher() override;

    using TIpcZmqBaseBinder::Bind;
    int Bind(const std::string& endpoint);
    // False when not bound or ZeroMQ refuses; nothing is raised.
    bool Send(zmq::message_t* message);
};
