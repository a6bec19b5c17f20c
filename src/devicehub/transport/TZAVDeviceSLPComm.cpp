#include "devicehub/transport/TZAVDeviceSLPComm.h"

#include "platform/TManualResetEvent.h"

#include <algorithm>
#include <cstring>

namespace devicehub {
namespace {

constexpr uint8_t kStatusCommand = 0x02;
constexpr uint8_t kInfoCommand = 0x06;
// The device-information reply is read into a buffer of this size; the cache holds all of it.
constexpr std::size_t kInfoCacheSize = 2048;

} // namespace

TZAVDeviceSLPComm::TZAVDeviceSLPComm(platform::TClock& clock) : m_link(clock) {}

bool TZAVDeviceSLPComm::InfoCached() const
{
    return m_infoCached && m_infoGeneration == m_link.Generation();
}

bool TZAVDeviceSLPComm::WaitBeforePoll(platform::TManualResetEvent& run, std::chrono::milliseconds period)
{
    // An abandoned link has nothing to wait for: keep the period, or the poll would spin.
    if (PendingStatusSlot() != kNoStatusSlot || m_link.Aborted())
        return run.WaitResetFor(period);
    if (!run.IsSet())
        return true;
    m_link.WaitPushed(kIdlePollWait);
    return !run.IsSet();
}

bool TZAVDeviceSLPComm::Send(int length, const uint8_t* frame)
{
    if (!frame || length < 4 || m_link.Aborted())
        return false;
    std::memcpy(m_lastFrame, frame, sizeof(m_lastFrame));
    if (LastCommand() == kStatusCommand) {
        m_pollMode = true;
        return true;
    }
    if (LastCommand() == kInfoCommand) {
        if (InfoCached())
            return true;
        // The pen has sent nothing for 4 to 6 seconds: do not wait for it.
        if (m_link.AliveCount() <= 0)
            return false;
    }
    m_pollMode = false;
    if (m_link.SlpSend(frame, static_cast<std::size_t>(length)) == 1)
        return true;
    m_link.SlpReset();
    return false;
}

bool TZAVDeviceSLPComm::Receive(int* length, uint8_t* reply, int capacity)
{
    if (!length || !reply || capacity <= 0)
        return false;
    if (LastCommand() == kInfoCommand && InfoCached()) {
        const std::size_t n = std::min(m_infoCache.size(), static_cast<std::size_t>(capacity));
        std::memcpy(reply, m_infoCache.data(), n);
        *length = static_cast<int>(n);
        return true;
    }
    std::size_t size = static_cast<std::size_t>(capacity);
    if (m_pollMode) {
        if (m_link.SlpWaitMessage(TSlpLink::kPushed, reply, &size, 0) == 0)
            *length = static_cast<int>(size);
        else
            AnswerEmptyPoll(length, reply, capacity);
        return true;
    }
    if (m_link.SlpWaitMessage(TSlpLink::kReplies, reply, &size, kReplyTimeoutMs) != 0) {
        m_link.SlpReset();
        *length = 0;
        return false;
    }
    *length = static_cast<int>(size);
    if (LastCommand() == kInfoCommand) {
        m_infoCache.assign(reply, reply + std::min(size, kInfoCacheSize));
        m_infoCached = true;
        m_infoGeneration = m_link.Generation();
    }
    return true;
}

// The frame that was sent, with a length of 4: an exchange that succeeds with no payload.
void TZAVDeviceSLPComm::AnswerEmptyPoll(int* length, uint8_t* reply, int capacity) const
{
    uint8_t frame[4];
    std::memcpy(frame, m_lastFrame, sizeof(frame));
    frame[0] = 4;
    frame[1] = 0;
    const std::size_t n = std::min(sizeof(frame), static_cast<std::size_t>(capacity));
    std::memcpy(reply, frame, n);
    *length = static_cast<int>(n);
}

} // namespace devicehub
