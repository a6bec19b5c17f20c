/*
 * Plays the pen's side of the link without any hardware. Bytes the link writes are decoded into
 * packets, each of which is recorded and may queue an answer. Queued answers reach the link only
 * when the fake clock calls Deliver, so the test decides when they arrive. A scripted answer takes
 * precedence over silence and over the automatic ones.
 */
#include "tests/devicehub/transport/TScriptedPen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace devicehub;

// Characters that start no number are skipped, so "04,00 06" gives three bytes. Bytes need a
// separator: "0600" is read as one number and cut to 00.
std::vector<uint8_t> Hex(const char* text)
{
    std::vector<uint8_t> bytes;
    for (const char* p = text; *p;) {
        char* end = nullptr;
        const long value = std::strtol(p, &end, 16);
        if (end == p) {
            ++p;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(value));
        p = end;
    }
    return bytes;
}

std::string ToHex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char digits[4];
    for (const uint8_t byte : bytes) {
        std::snprintf(digits, sizeof(digits), "%02X", byte);
        text += (text.empty() ? "" : " ") + std::string(digits);
    }
    return text;
}

TScriptedPen::TScriptedPen(TFakeClock& clock)
{
    // The callback holds this object, so the pen must exist for as long as the clock may call it.
    clock.SetDelivery([this] { return Deliver(); });
}

TSlpLink::TByteWriter TScriptedPen::Writer()
{
    return [this](const uint8_t* bytes, std::size_t length) {
        // Decodes byte by byte, since one write may hold part of a packet or several.
        for (std::size_t i = 0; i < length; ++i)
            if (m_decoder.Feed(bytes[i]))
                OnWritten(m_decoder.Packet());
    };
}

void TScriptedPen::ScriptAnswers(const std::vector<std::optional<TBytes>>& answers)
{
    m_script.insert(m_script.end(), answers.begin(), answers.end());
}

bool TScriptedPen::Deliver()
{
    // Hands over one queued answer per call; false tells the clock that nothing was delivered.
    if (m_pending.empty() || !m_link)
        return false;
    const TBytes chunk = m_pending.front();
    // Removed before it is passed on, because the link may write while handling the bytes and so
    // queue new answers.
    m_pending.pop_front();
    // Pieces of at most 512 bytes: an answer of 1200 arrives as 512, 512 and 176.
    for (std::size_t offset = 0; offset < chunk.size(); offset += 512)
        m_link->SlpOnBytes(chunk.data() + offset, std::min<std::size_t>(512, chunk.size() - offset));
    return true;
}

std::size_t TScriptedPen::WrittenOfType(uint8_t type) const
{
    return static_cast<std::size_t>(
        std::count_if(m_written.begin(), m_written.end(), [type](const TSlpPacket& p) { return p.type == type; }));
}

void TScriptedPen::OnWritten(const TSlpPacket& packet)
{
    m_written.push_back(packet);
    // Other packet types, such as acknowledgements, are recorded but use up no script entry.
    if (packet.type != kSlpData && packet.type != kSlpReset)
        return;
    if (!m_script.empty()) {
        const std::optional<TBytes> answer = m_script.front();
        m_script.pop_front();
        // An entry without a value means that this packet gets no answer.
        if (answer)
            Queue(*answer);
        return;
    }
    if (m_silent)
        return;
    if (packet.type == kSlpReset)
        Queue(SlpResetAckPacket());
    else
        AnswerData(packet);
}

void TScriptedPen::AnswerData(const TSlpPacket& packet)
{
    TBytes answer = SlpBuildAnswer(kSlpAck, packet.sequenceHigh, packet.sequenceLow);
    m_incoming.insert(m_incoming.end(), packet.payload.begin(), packet.payload.begin() + packet.payloadSize);
    // Parts are acknowledged one by one, but the command is complete only with the last. Its third
    // byte selects the reply, so 04 00 06 00 looks up 06; a command shorter than three bytes or
    // without a reply gets the acknowledgement alone.
    if (!packet.More()) {
        m_commands.push_back(m_incoming);
        const auto reply = m_incoming.size() >= 3 ? m_replies.find(m_incoming[2]) : m_replies.end();
        m_incoming.clear();
        if (reply != m_replies.end())
            for (const TBytes& part : SlpSplitMessage(kSlpData, reply->second.data(), reply->second.size()))
                answer.insert(answer.end(), part.begin(), part.end());
    }
    // The acknowledgement and all parts of the reply form one chunk and arrive in a single
    // delivery.
    Queue(answer);
}
