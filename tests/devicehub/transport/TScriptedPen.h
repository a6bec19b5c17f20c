#pragma once

#include "devicehub/transport/SlpPacket.h"
#include "devicehub/transport/TSlpLink.h"
#include "devicehub/transport/TSlpReceiver.h"
#include "tests/support/TFakeClock.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

// An in-process pen on one link, for tests on TFakeClock: it sees every packet the link writes
// and hands its answers in through the clock's delivery hook. By default it acknowledges data
// packets, answers complete commands with the reply set for them (all reply packets at once, not
// waiting for acknowledgements) and acknowledges resets. Scripted answers replace the default
// answer of the next transmissions, one each (nullopt: no answer at all).
class TScriptedPen
{
public:
    using TBytes = std::vector<uint8_t>;

    TScriptedPen(TFakeClock& clock);
    void Attach(devicehub::TSlpLink& link) { m_link = &link; }
    devicehub::TSlpLink::TByteWriter Writer();

    void SetReply(uint8_t command, const TBytes& frame) { m_replies[command] = frame; }
    void ScriptAnswers(const std::vector<std::optional<TBytes>>& answers);
    void SetSilent(bool silent) { m_silent = silent; }
    // Bytes to hand in at the next wait, as one chunk.
    void Queue(const TBytes& bytes) { m_pending.push_back(bytes); }
    bool Deliver();

    const std::vector<devicehub::TSlpPacket>& Written() const { return m_written; }
    std::size_t WrittenOfType(uint8_t type) const;
    const std::vector<TBytes>& Commands() const { return m_commands; }

private:
    void OnWritten(const devicehub::TSlpPacket& packet);
    void AnswerData(const devicehub::TSlpPacket& packet);

    devicehub::TSlpLink* m_link = nullptr;
    devicehub::TSlpReceiver m_decoder;
    std::map<uint8_t, TBytes> m_replies;
    std::deque<std::optional<TBytes>> m_script;
    std::deque<TBytes> m_pending;
    std::vector<devicehub::TSlpPacket> m_written;
    std::vector<TBytes> m_commands;
    TBytes m_incoming;
    bool m_silent = false;
};

// Hex text ("5C 53 00") to bytes, and bytes to the same form.
std::vector<uint8_t> Hex(const char* text);
std::string ToHex(const std::vector<uint8_t>& bytes);
