#pragma once

#include "platform/TManualResetEvent.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace devicehub {

class TZAVDeviceComm;

// One connected pen: its serial, the letter of the drive it was found on, its transport and its
// status poll. The poll thread sends the poll-start command, polls every 20 ms and sends the
// poll-stop command as its last act, so that no caller holding the device-map lock waits on those
// exchanges for longer than the stop wait. StartPoll returns once the poll-start command holds the
// transport: a request on the pen (device information, on which a client shows the pen) then
// comes after it, and the pen answers presses by the time it is shown. A device that is retired (dropped or ejected)
// gives its transport back only once its poll thread has ended; Reap does that later when the thread was still busy.
// The device map's owner calls everything but the poll thread under the map lock.
class TDevice
{
public:
    using TEventSink = std::function<void(std::int32_t eventId, const void* data, std::uint32_t length,
                                          const char* serial, char driveLetter)>;

    static constexpr std::chrono::milliseconds kPollPeriod{20};
    static constexpr std::chrono::milliseconds kStopWait{2000};

    // publish null: PublishDeviceEvent.
    TDevice(std::string serial, char driveLetter, TZAVDeviceComm* transport, TEventSink publish = nullptr);
    // Ends the poll (waiting as long as it takes) and gives the transport back.
    ~TDevice();
    TDevice(const TDevice&) = delete;
    TDevice& operator=(const TDevice&) = delete;

    const std::string& Serial() const { return m_serial; }
    char DriveLetter() const { return m_driveLetter; }
    // None once retired.
    TZAVDeviceComm* Transport() const { return m_retired ? nullptr : m_transport; }
    bool Seen() const { return m_seen; }
    void SetSeen(bool seen) { m_seen = seen; }

    // 1 already polling, 2 no poll thread could be started, else 0 (a device without transport
    // has nothing to poll). Waits at most the stop wait for the poll-start command to take the
    // transport (another exchange may hold it).
    int StartPoll();
    // Asks the poll thread to stop and waits for it at most `wait`; 0.
    int StopPoll(std::chrono::milliseconds wait = kStopWait);
    // Stops the poll and gives the transport back; true when done, false while the poll thread is
    // still finishing (the device keeps the transport until Reap succeeds).
    bool Retire(std::chrono::milliseconds wait = kStopWait);
    // Retired and its thread ended: gives the transport back. True when the device holds nothing.
    bool Reap();
    // At shut-down: a poll-stop command that fails is not tried again.
    void GiveUpRetries() { m_giveUp = true; }

    // One status exchange turned into events: 1 the exchange failed, 2 the payload is longer than
    // 16 bytes or the length field is below 4, else 0. Events go out only for 13-character serials.
    static int PollStatus(TZAVDeviceComm& transport, const std::string& serial, char driveLetter,
                          const TEventSink& publish);

private:
    void PollThread();
    bool WaitFinished(std::chrono::milliseconds wait);
    void JoinFinished();
    // taken: run when the first attempt holds the transport.
    bool PollCommand(std::uint8_t command, const std::function<void()>& taken = nullptr);
    void MarkStartTaken();

    const std::string m_serial;
    const char m_driveLetter;
    TZAVDeviceComm* m_transport;
    const TEventSink m_publish;
    bool m_seen = true;
    bool m_retired = false;
    platform::TManualResetEvent m_run;
    std::thread m_thread;
    std::mutex m_finishMutex;
    std::condition_variable m_finishChanged;
    bool m_finished = false;
    bool m_startTaken = false; // the poll-start command holds the transport, or is through
    std::atomic<bool> m_giveUp{false};
};

} // namespace devicehub
