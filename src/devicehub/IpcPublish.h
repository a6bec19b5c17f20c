#pragma once

#include <cstdint>
#include <memory>

class TIpcZmqPublisher;
class TZAVIpcZmqMessageData;

// The process-wide publisher and the lock that every send on it takes. The IPC thread installs it
// once bound and removes it at shut-down; any thread may publish meanwhile, before and after
// publishing does nothing.
namespace devicehub {

void InstallPublisher(std::unique_ptr<TIpcZmqPublisher> publisher);
void RemovePublisher();
void PublishMessage(TZAVIpcZmqMessageData* message);
// A device event with its one data parameter; serial (13 characters) may be null.
void PublishDeviceEvent(std::int32_t eventId, const void* data, std::uint32_t dataLength, const char* serial,
                        char driveLetter);

} // namespace devicehub
