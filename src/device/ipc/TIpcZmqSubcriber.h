#pragma once

#include "device/ipc/TIpcZmqBaseConnector.h"

#include <string>

namespace zmq {
class message_t;
}

// A SUB socket connected to devicehub's publisher; a subscription is a prefix filter on the topic.
class TIpcZmqSubcriber : public TIpcZmqBaseConnector
{
public:
    TIpcZmqSubcriber() = default;
    ~TIpcZmqSubcriber() override;

    using TIpcZmqBaseConnector::Connect;
    int Connect(const std::string& endpoint);
    // -1 when not connected; throws zmq::error_t when ZeroMQ refuses the topic.
    int Subscribe(const std::string& topic);
    // One receive without waiting: true when a message came; no error reaches the caller.
    bool Recv(zmq::message_t* message);
};
