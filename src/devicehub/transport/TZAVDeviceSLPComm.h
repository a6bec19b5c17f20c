#pragma once

#include "devicehub/transport/TSlpLink.h"
#include "devicehub/transport/TZAVDeviceComm.h"

#include <cstdint>
#include <string>
#include <vector>

namespace devicehub {

// A transport over the packet link (HID or serial dongle). The status poll (command 02) never
// writes: it takes the pen's pushed frames, or an empty reply when none came. The device
// information (command 06) is asked once and then answered from a cache until the link is reset
// or the pen falls silent.
class TZAVDeviceSLPComm : public TZAVDeviceComm
{
public:
    explicit TZAVDeviceSLPComm(platform::TClock& clock);
    ~TZAVDeviceSLPComm() override = default;

    // Between polls a pen that has pushed nothing gives them nothing to read: the poll then waits
    // for a push, looking at `run` every kIdlePollWait; a status slot that counts polls keeps the
    // period.
    static constexpr std::chrono::milliseconds kIdlePollWait{250};

    bool Receive(int* length, uint8_t* reply, int capacity) override;
    bool Send(int length, const uint8_t* frame) override;
    bool WaitBeforePoll(platform::TManualResetEvent& run, std::chrono::milliseconds period) override;

    TSlpLink& Link() { return m_link; }
    // The device node (or test path) the transport holds open; empty when none.
    virtual std::string Node() const { return std::string(); }
    // Its node went away: every exchange in flight or to come fails at once, and the node is let
    // go. The object stays valid for whoever still holds it.
    virtual void Abandon() { m_link.SlpAbort(); }
    // The transport found its node dead by itself (reads failed for good); it is then to be
    // dropped as a removal would.
    virtual bool Lost() const { return false; }

protected:
    static constexpr int kReplyTimeoutMs = 5000;

private:
    bool InfoCached() const;
    uint8_t LastCommand() const { return m_lastFrame[2]; }
    void AnswerEmptyPoll(int* length, uint8_t* reply, int capacity) const;

    TSlpLink m_link;
    bool m_infoCached = false;
    bool m_pollMode = false;
    uint8_t m_lastFrame[4] = {};
    std::vector<uint8_t> m_infoCache;
    uint64_t m_infoGeneration = 0;
};

} // namespace devicehub
