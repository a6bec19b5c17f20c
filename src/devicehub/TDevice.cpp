/*
 * Runs one pen's status poll on a thread of its own and turns the reply bytes into events for the
 * publish sink. StartPoll launches PollThread, which sends the start command, calls PollStatus
 * until m_run is reset, then sends the stop command and sets m_finished. StopPoll and Reap join
 * only after m_finished is set, so a wait that runs out leaves the thread and the transport in
 * place for a later call.
 */
#include "devicehub/TDevice.h"

#include "device/ipc/EZAVDeviceEvent.h"
#include "device/ipc/IpcLink.h"
#include "device/ipc/LittleEndian.h"
#include "devicehub/IpcPublish.h"
#include "devicehub/transport/TTransportRegistry.h"
#include "devicehub/transport/TZAVDeviceComm.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace devicehub {
namespace {

using ipc::kSerialLength;
constexpr int kPollReplyCapacity = 20;
constexpr int kPollCommandAttempts = 3;
constexpr int kMaxStatusPayload = 16;
constexpr int kCodePayload = 10;
using ipc::kCodeLength;
constexpr std::uint8_t kPollStart = 0x00;
constexpr std::uint8_t kPollStop = 0x01;
constexpr std::uint8_t kReportOnce = 1;
constexpr std::uint8_t kReportDirect = 2;
constexpr std::int8_t kPendingPolls = 3;
constexpr std::uint8_t kValueSingle = 1;
constexpr std::uint8_t kValueDouble = 3;
const std::uint8_t kStatusFrame[4] = {0x04, 0x00, 0x02, 0x00};

void PublishStatus(const TDevice::TEventSink& publish, std::int32_t eventId, std::uint8_t value,
                   const std::string& serial, char driveLetter)
{
    publish(eventId, &value, 1, serial.c_str(), driveLetter);
}

// A slot reporting 2 is published at once, but one reporting 1 is held back in case it reports 1
// again. The poll that first sees it sets the countdown to 3 and lowers it to 2; the next two
// polls take it to 1 and 0, and at 0 the single value goes out. A second report within those two
// polls goes out as the double value instead.
void PollSlots(TZAVDeviceComm& transport, const std::uint8_t* status, int count, const std::string& serial,
               char driveLetter, const TDevice::TEventSink& publish)
{
    for (int i = 0; i < count; ++i) {
        const std::int32_t eventId = static_cast<std::int32_t>(EZAVDeviceEvent::Status1) + i;
        if (status[i] == kReportDirect) {
            PublishStatus(publish, eventId, kReportDirect, serial, driveLetter);
        } else if (status[i] == kReportOnce && transport.PendingStatusSlot() == eventId) {
            PublishStatus(publish, eventId, kValueDouble, serial, driveLetter);
            transport.SetPendingStatusSlot(TZAVDeviceComm::kNoStatusSlot);
        } else if (status[i] == kReportOnce) {
            transport.SetPendingStatusSlot(static_cast<std::uint8_t>(eventId));
            transport.SetStatusCountdown(kPendingPolls);
        }
    }
    if (transport.PendingStatusSlot() == TZAVDeviceComm::kNoStatusSlot)
        return;
    transport.SetStatusCountdown(static_cast<std::int8_t>(transport.StatusCountdown() - 1));
    if (transport.StatusCountdown() <= 0) {
        PublishStatus(publish, transport.PendingStatusSlot(), kValueSingle, serial, driveLetter);
        transport.SetPendingStatusSlot(TZAVDeviceComm::kNoStatusSlot);
    }
}

} // namespace

TDevice::TDevice(std::string serial, char driveLetter, TZAVDeviceComm* transport, TEventSink publish)
    : m_serial(std::move(serial)), m_driveLetter(driveLetter), m_transport(transport),
      m_publish(publish ? std::move(publish) : TEventSink(&PublishDeviceEvent))
{
}

TDevice::~TDevice()
{
    Retire(std::chrono::milliseconds::max());
}

int TDevice::StartPoll()
{
    if (m_thread.joinable() && m_run.IsSet())
        return 1;
    if (m_thread.joinable() && WaitFinished(std::chrono::milliseconds(0)))
        JoinFinished();
    if (!Transport() || m_thread.joinable())
        return 0; // nothing to poll, or the last poll has not finished stopping
    // No poll thread exists here, so the flags are cleared without the mutex. Cleared after the
    // launch, they could wipe out what the new thread has already set.
    m_finished = false;
    m_startTaken = false;
    m_run.Set();
    try {
        m_thread = std::thread(&TDevice::PollThread, this);
    } catch (const std::system_error&) {
        m_run.Reset();
        return 2; // no thread to poll with; the next rescan tries again
    }
    std::unique_lock<std::mutex> lock(m_finishMutex);
    // m_finished is in the condition so that a thread that ended early does not cost the full 2000
    // ms. Running out of time still returns 0.
    m_finishChanged.wait_for(lock, kStopWait, [this] { return m_startTaken || m_finished; });
    return 0;
}

int TDevice::StopPoll(std::chrono::milliseconds wait)
{
    if (!m_thread.joinable())
        return 0;
    m_run.Reset();
    if (WaitFinished(wait))
        JoinFinished();
    return 0;
}

bool TDevice::Retire(std::chrono::milliseconds wait)
{
    // Set first, so Transport() gives null from here on while the poll thread goes on using
    // m_transport for its stop command.
    m_retired = true;
    StopPoll(wait);
    return Reap();
}

bool TDevice::Reap()
{
    // A device that is not retired is left alone, so this may be called on live ones.
    if (!m_retired || (m_thread.joinable() && !WaitFinished(std::chrono::milliseconds(0))))
        return !m_transport;
    JoinFinished();
    if (m_transport)
        ReleaseTransport(&m_transport);
    m_transport = nullptr;
    return true;
}

bool TDevice::WaitFinished(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(m_finishMutex);
    // wait_for adds the wait to the current time, which would overflow for the largest duration,
    // so that value means waiting without a limit.
    if (wait == std::chrono::milliseconds::max()) {
        m_finishChanged.wait(lock, [this] { return m_finished; });
        return true;
    }
    return m_finishChanged.wait_for(lock, wait, [this] { return m_finished; });
}

void TDevice::JoinFinished()
{
    if (m_thread.joinable())
        m_thread.join();
}

void TDevice::PollThread()
{
    try {
        PollCommand(kPollStart, [this] { MarkStartTaken(); }); // polling starts whatever the pen answers
        // Covers a start command whose callback did not run; after a normal start it changes
        // nothing.
        MarkStartTaken();
        while (!m_transport->WaitBeforePoll(m_run, kPollPeriod))
            PollStatus(*m_transport, m_serial, m_driveLetter, m_publish);
        PollCommand(kPollStop);
    } catch (const std::exception&) {
        // Out of memory in the middle of a poll: this pen is not polled any more.
    }
    {
        // Reached after an exception too, so nobody waits for a thread that is gone. The mutex
        // keeps a waiter from missing the change between its check and its sleep.
        std::lock_guard<std::mutex> lock(m_finishMutex);
        m_finished = true;
    }
    m_finishChanged.notify_all();
}

void TDevice::MarkStartTaken()
{
    {
        std::lock_guard<std::mutex> lock(m_finishMutex);
        if (m_startTaken)
            return;
        m_startTaken = true;
    }
    m_finishChanged.notify_all();
}

bool TDevice::PollCommand(std::uint8_t command, const std::function<void()>& taken)
{
    const std::uint8_t frame[4] = {0x04, 0x00, 0x01, command};
    // The first attempt runs even after GiveUpRetries; the flag only cuts off the second and
    // third.
    for (int attempt = 0; attempt < kPollCommandAttempts && (attempt == 0 || !m_giveUp); ++attempt) {
        std::uint8_t reply[kPollReplyCapacity];
        int length = 0;
        if (m_transport->TakeAndExchange(sizeof(frame), frame, &length, reply, sizeof(reply),
                                         attempt == 0 ? taken : nullptr)
            && reply[4] == 0)
            return true;
    }
    return false;
}

int TDevice::PollStatus(TZAVDeviceComm& transport, const std::string& serial, char driveLetter,
                        const TEventSink& publish)
{
    std::uint8_t reply[kPollReplyCapacity];
    int length = 0;
    if (!transport.Exchange(sizeof(kStatusFrame), kStatusFrame, &length, reply, sizeof(reply)))
        return 1;
    // The length field counts the 4 bytes before the payload: 14 gives a payload of 10, while 3
    // gives -1 and is turned down.
    const int payload = static_cast<int>(ipc::GetLe(reply, 2)) - 4;
    if (payload < 0 || payload > kMaxStatusPayload)
        return 2;
    // A pen with a serial of another length raises no events at all.
    static const TEventSink silent = [](std::int32_t, const void*, std::uint32_t, const char*, char) {};
    // The silent sink still goes through PollSlots, so the pending slot and its countdown move on
    // as usual.
    const TEventSink& sink = serial.size() == kSerialLength ? publish : silent;
    PollSlots(transport, reply + 4, std::min(payload, 3), serial, driveLetter, sink);
    const std::uint8_t* code = reply + 7;
    // Only a payload of exactly 10 is taken to carry a code after the three status bytes, and all
    // zeros count as no code.
    if (payload == kCodePayload && std::any_of(code, code + kCodeLength, [](std::uint8_t b) { return b != 0; }))
        sink(static_cast<std::int32_t>(EZAVDeviceEvent::CodeRead), code, static_cast<std::uint32_t>(kCodeLength),
             serial.c_str(), driveLetter);
    return 0;
}

} // namespace devicehub
