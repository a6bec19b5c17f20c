#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>

// Endpoints, topics and the ready event of the device link between the main program and devicehub.
namespace ipc {

constexpr const char* kPublisherEndpoint = "tcp://127.0.0.1:65530";
constexpr const char* kSinkEndpoint = "tcp://127.0.0.1:65531";

// The endpoints in use: TAVELO_TEST_LINK_PORT=N moves the pair to N and N+1, so that test runs on
// one machine can each have a link of their own.
inline std::string LinkEndpoint(int offset)
{
    const char* setting = std::getenv("TAVELO_TEST_LINK_PORT");
    char* end = nullptr;
    const long port = setting ? std::strtol(setting, &end, 10) : 0;
    if (!setting || end == setting || *end != '\0' || port < 1024 || port > 65534)
        return offset == 0 ? kPublisherEndpoint : kSinkEndpoint;
    return "tcp://127.0.0.1:" + std::to_string(port + offset);
}
inline std::string PublisherEndpoint()
{
    return LinkEndpoint(0);
}
inline std::string SinkEndpoint()
{
    return LinkEndpoint(1);
}

// A client's requests and their replies: the prefix followed by the client's process id in decimal.
constexpr const char* kProcessTopicPrefix = "ZAVDeviceControl.Process.";
constexpr const char* kDeviceEventTopic = "ZAVDeviceControl.DeviceEvent";
constexpr const char* kGlobalTopic = "ZAVDeviceControl.Global";

// A pen's serial: 13 characters, with no terminating zero where the link carries it.
constexpr std::size_t kSerialLength = 13;
// A pen's raw code, the data of a code-read event: 7 bytes.
constexpr std::size_t kCodeLength = 7;

// Exists while devicehub's server runs; set once its sockets are bound and warmed up.
constexpr const char* kReadyEventName = "Global\\ZAV_IPC_EVENT_CONTROLLER_READY_2016";

} // namespace ipc
