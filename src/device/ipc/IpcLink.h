#pragma once

#include <cstddef>

// Endpoints, topics and the ready event of the device link between the main program and devicehub.
namespace ipc {

constexpr const char* kPublisherEndpoint = "tcp://127.0.0.1:65530";
constexpr const char* kSinkEndpoint = "tcp://127.0.0.1:65531";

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
