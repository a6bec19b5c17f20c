#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>

// Endpoints, topics and the ready event of the device link between the main program and devicehub.
namespace ipc {

constexpr const char* kPublisherEndpoint = "tcp://127.0.0.1:65530";
constexpr const char* kSinkEndpoint = "tcp://127.0.0.1:65531";

// The endpoint in use: the fixed one, or in tests the port that TAVELO_TEST_LINK_PORTS
// ("<publisher port>,<sink port>") names at index 0 or 1, so that test runs side by side never meet.
inline std::string Endpoint(const char* fixed, int index)
{
    const char* ports = std::getenv("TAVELO_TEST_LINK_PORTS");
    const std::string list = ports ? ports : "";
    const std::size_t comma = list.find(',');
    if (comma == std::string::npos)
        return fixed;
    const std::string port = index == 0 ? list.substr(0, comma) : list.substr(comma + 1);
    const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    return digits ? "tcp://127.0.0.1:" + port : fixed;
}

inline std::string PublisherEndpoint()
{
    return Endpoint(kPublisherEndpoint, 0);
}

inline std::string SinkEndpoint()
{
    return Endpoint(kSinkEndpoint, 1);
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
