/*
 * Formats a packet into one string and writes it with a single fwrite, which keeps its text
 * together when several threads trace. The output stream is an atomic pointer that can be swapped
 * while packets flow.
 */
#include "devicehub/transport/PacketDump.h"

#include <atomic>
#include <string>

namespace devicehub {
namespace {

std::atomic<std::FILE*> g_output{stdout};

void AppendHex(std::string* text, uint8_t byte)
{
    static const char kDigits[] = "0123456789abcdef";
    // The high nibble comes first: 0x5C gives "5c" and a space.
    text->push_back(kDigits[byte >> 4]);
    text->push_back(kDigits[byte & 15]);
    text->push_back(' ');
}

void AppendChar(std::string* text, uint8_t byte)
{
    text->push_back(static_cast<char>(byte));
    text->push_back(' ');
}

void Emit(const std::string& text)
{
    // The pointer is loaded once, so a switch to nullptr between the test and the write cannot
    // matter.
    if (std::FILE* output = g_output.load())
        std::fwrite(text.data(), 1, text.size(), output);
}

} // namespace

void DumpSentPacket(const uint8_t* bytes, std::size_t length)
{
    std::string text = "\r\nSend Data:\r\n";
    // Indexes 0 and 1 are the escape and type bytes. Sent bytes appear as on the wire, with
    // doubled escapes still doubled.
    for (std::size_t i = 0; i < length; ++i)
        i < 2 ? AppendChar(&text, bytes[i]) : AppendHex(&text, bytes[i]);
    text += "\r\n";
    Emit(text);
}

void DumpReceivedPacket(const TSlpPacket& packet)
{
    std::string text = "Recv Data :\r\n";
    AppendChar(&text, packet.type);
    AppendHex(&text, packet.sequenceHigh);
    AppendHex(&text, packet.sequenceLow);
    AppendHex(&text, packet.length);
    for (std::size_t i = 0; i < packet.payloadSize; ++i)
        AppendHex(&text, packet.payload[i]);
    AppendHex(&text, packet.checksum);
    Emit(text);
}

void SetPacketDumpOutput(std::FILE* output)
{
    // The former stream is neither flushed nor closed; it stays with its owner.
    g_output.store(output);
}

} // namespace devicehub
