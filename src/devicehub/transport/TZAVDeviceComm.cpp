/*
 * Runs one command and its reply at a time over a transport whose Send and Receive a derived class
 * supplies. One mutex is held from the `taken` hook through the send to the end of the receive, so
 * a reply cannot be taken by another exchange.
 */
#include "devicehub/transport/TZAVDeviceComm.h"

#include "platform/TManualResetEvent.h"

#include <cstring>

namespace devicehub {

bool TZAVDeviceComm::Exchange(int length, const uint8_t* frame, int* replyLength, uint8_t* reply, int capacity)
{
    return TakeAndExchange(length, frame, replyLength, reply, capacity, nullptr);
}

bool TZAVDeviceComm::TakeAndExchange(int length, const uint8_t* frame, int* replyLength, uint8_t* reply, int capacity,
                                     const std::function<void()>& taken)
{
    // Bytes 2 and 3 of both frames are compared, so neither may be shorter.
    if (!frame || length < 4 || !replyLength || !reply || capacity < 4)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Runs under the mutex, which is not recursive: the hook must not start an exchange on this
    // transport.
    if (taken)
        taken();
    if (!Send(length, frame))
        return false;
    *replyLength = 0;
    std::memset(reply, 0, static_cast<std::size_t>(capacity));
    return Receive(replyLength, reply, capacity) && reply[2] == frame[2] && reply[3] == frame[3];
}

bool TZAVDeviceComm::WaitBeforePoll(platform::TManualResetEvent& run, std::chrono::milliseconds period)
{
    return run.WaitResetFor(period);
}

} // namespace devicehub
