/*
 * Keeps one publisher behind one mutex and sends messages through it for whichever thread calls. A
 * device event is built as a typed head, encoded into a message and stamped with the time, and
 * then takes the same path as a ready message: serialised and sent under the lock. With no
 * publisher installed a message is dropped silently, so callers need no check of their own.
 */
#include "devicehub/IpcPublish.h"

#include "device/ipc/IpcLink.h"
#include "device/ipc/TDeviceEventMessage.h"
#include "device/ipc/TZAVIpcZmqMessageData.h"
#include "devicehub/DeviceHubLog.h"
#include "devicehub/TIpcZmqPublisher.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <zmq.hpp>

namespace devicehub {
namespace {

using ipc::kSerialLength;

std::mutex& PublishMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<TIpcZmqPublisher>& Publisher()
{
    static std::unique_ptr<TIpcZmqPublisher> publisher;
    return publisher;
}

} // namespace

void InstallPublisher(std::unique_ptr<TIpcZmqPublisher> publisher)
{
    std::lock_guard<std::mutex> lock(PublishMutex());
    Publisher() = std::move(publisher);
}

void RemovePublisher()
{
    // Declared outside the locked block, so the old publisher is destroyed after the lock is
    // released; senders then find a null pointer and return at once instead of waiting for the
    // teardown.
    std::unique_ptr<TIpcZmqPublisher> old;
    {
        std::lock_guard<std::mutex> lock(PublishMutex());
        old = std::move(Publisher());
    }
}

void PublishMessage(TZAVIpcZmqMessageData* message)
{
    if (!message)
        return;
    // Held from the null check to the end of the send, so the publisher cannot be removed in
    // between.
    std::lock_guard<std::mutex> lock(PublishMutex());
    if (!Publisher())
        return;
    try {
        zmq::message_t wire;
        message->Serial(&wire);
        Publisher()->Send(&wire);
    } catch (const std::exception&) {
        // A message that cannot be built is lost like one that cannot be sent.
    }
}

void PublishDeviceEvent(std::int32_t eventId, const void* data, std::uint32_t dataLength, const char* serial,
                        char driveLetter)
{
    ipc::TDeviceEventMessage head;
    head.eventId = eventId;
    head.driveLetter = driveLetter;
    // Copies 13 characters whatever the text's length, so a shorter serial must sit in a buffer
    // padded to that size.
    if (serial)
        std::copy(serial, serial + kSerialLength, head.serial);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (bytes)
        head.data.assign(bytes, bytes + dataLength);
    TZAVIpcZmqMessageData event;
    head.Encode(&event);
    event.StampTime();
    PublishMessage(&event);
    std::string shown = serial ? std::string(serial, kSerialLength) : std::string();
    // For the log the serial ends at its first zero byte: "AB" padded with eleven zeros is shown
    // as "AB". Without a zero byte find gives npos and all 13 characters stay.
    shown = OneLogLine(shown.substr(0, shown.find('\0')));
    WriteLog("IpcCore Published A Device Event event=%d,dataLen=%d,sn=%s,snLen=%d,Disk=%c", eventId,
             static_cast<int>(dataLength), shown.c_str(), static_cast<int>(kSerialLength), driveLetter);
}

} // namespace devicehub
