/*
 * Pins down the wire form and the limits of the IPC record: a head of 212 bytes, then a payload of
 * parameters, each a 4-byte length followed by its data. The helpers build wire bytes by hand, so
 * length fields and counts can contradict the real data. Bad input falls into two groups: a head
 * or payload that does not add up is refused by Parse and leaves the record as it was, while a
 * broken parameter inside a good payload is accepted and reads as empty.
 */
#include "device/ipc/TZAVIpcZmqMessageData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>
#include <zmq.hpp>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Shifts the value out byte by byte, so the result does not depend on the machine's byte order.
// The vector must already reach offset + 4.
void PutLe32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Wire bytes of a record with the given payload length field and actual payload.
Bytes Wire(std::uint32_t payloadLengthField, const Bytes& payload, std::uint16_t paramCount)
{
    Bytes bytes(212, 0);
    // The parameter count is the 16-bit field at 142, the payload length the 32-bit field at 208,
    // directly before the payload.
    bytes[142] = static_cast<std::uint8_t>(paramCount);
    bytes[143] = static_cast<std::uint8_t>(paramCount >> 8);
    PutLe32(bytes, 208, payloadLengthField);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// The length need not match the data. It is made unsigned before shifting, so -1 becomes four 0xFF
// bytes.
Bytes Param(std::int32_t length, const std::string& data)
{
    Bytes bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(length) >> (8 * i)));
    for (char c : data)
        bytes.push_back(static_cast<std::uint8_t>(c));
    return bytes;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The code is put between single quotes for the shell, so it must not contain one itself. A failed
// start gives an empty text, which the calling test has to refuse; TAVELO_PYTHON3 can name another
// interpreter.
std::string RunPython(const std::string& code)
{
    const char* python = std::getenv("TAVELO_PYTHON3");
    std::string command = std::string(python ? python : "/usr/bin/python3") + " -c '" + code + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::string();
    std::string out;
    char buffer[512];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string Hex(const Bytes& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// The Python text in the wire form test repeats these values, so a change here needs the same
// change there.
TZAVIpcZmqMessageData SampleRequest()
{
    TZAVIpcZmqMessageData record;
    record.SetIpcName("ZAVDeviceControl.Process.4242");
    record.SetProcessId(4242);
    record.SetThreadId(77);
    record.SetTime(1700000000);
    std::uint8_t guid[16];
    for (int i = 0; i < 16; ++i)
        guid[i] = static_cast<std::uint8_t>(0xA0 + i);
    record.SetGuid(guid);
    record.SetRequestCode(6);
    record.SetResult(1);
    record.SetResultApi(-3);
    record.SetInlineData(0, "EABCDEFGHIJKLM", 14);
    record.AppendParam("0123456789ABC", 13);
    record.AppendParam("xyz", 3);
    return record;
}

} // namespace

TEST(TZAVIpcZmqMessageData, EmptyRecordIs212ZeroBytes)
{
    TZAVIpcZmqMessageData record;
    zmq::message_t message;
    ASSERT_EQ(record.Serial(&message), 0);
    ASSERT_EQ(message.size(), 212u);
    const auto* data = static_cast<const std::uint8_t*>(message.data());
    EXPECT_EQ(Bytes(data, data + 212), Bytes(212, 0));
    EXPECT_EQ(record.Serial(nullptr), -1);
}

// Python's "<" means little-endian without padding, so the fields add up to
// 50+4+4+8+64+4+4+4+2+64+4 = 212 bytes. That gives the layout a second source that does not share
// the class's own code.
TEST(TZAVIpcZmqMessageData, WireFormAgreesWithPythonStructPack)
{
    const std::string expected = RunPython(
        "import struct,sys\n"
        "h=struct.pack(\"<50sIIq64siiiH64sI\", b\"ZAVDeviceControl.Process.4242\", 4242, 77, 1700000000,"
        " bytes(range(0xA0,0xB0)), 6, 1, -3, 2, b\"EABCDEFGHIJKLM\", 4+13+4+3)\n"
        "p=struct.pack(\"<i\",13)+b\"0123456789ABC\"+struct.pack(\"<i\",3)+b\"xyz\"\n"
        "sys.stdout.write((h+p).hex())");
    ASSERT_FALSE(expected.empty());
    TZAVIpcZmqMessageData record = SampleRequest();
    EXPECT_EQ(Hex(record.WireBytes()), expected);

    TZAVIpcZmqMessageData parsed;
    const Bytes wire = record.WireBytes();
    ASSERT_EQ(parsed.Parse(wire.data(), wire.size()), 0);
    EXPECT_EQ(parsed, record);
}

TEST(TZAVIpcZmqMessageData, ParseRefusesBadInputAndKeepsTheRecord)
{
    struct Case {
        const char* name;
        Bytes wire;
        int expected;
    };
    // The third length is chosen for overflow: 0xFFFFFFF0 + 212 wraps to 196 in 32 bits, which
    // would look smaller than the 228 bytes present. In the last case all the bytes are there, so
    // only the limit of 10485760 can refuse it.
    const Case cases[] = {
        {"211 bytes", Bytes(211, 0), -2},
        {"payload one byte short", Wire(17, Bytes(16, 0), 0), -3},
        {"payload length near 2^32", Wire(0xFFFFFFF0u, Bytes(16, 0), 0), -3},
        {"payload above the limit", Wire(10485761, Bytes(10485761, 0), 0), -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZAVIpcZmqMessageData record = SampleRequest();
        EXPECT_EQ(record.Parse(c.wire.data(), c.wire.size()), c.expected);
        EXPECT_EQ(record, SampleRequest());
    }
    TZAVIpcZmqMessageData record;
    // The cast picks the overload that takes a message; a bare nullptr would not say which one is
    // meant.
    EXPECT_EQ(record.Parse(static_cast<const zmq::message_t*>(nullptr)), -1);
}

// The receiver answers such a request itself (a first parameter that does not fit reads as 0 long).
TEST(TZAVIpcZmqMessageData, ParseTakesParametersThatDoNotFitAsEmpty)
{
    struct Case {
        const char* name;
        Bytes wire;
    };
    // A length of 5 with 4 bytes left runs one byte past the end. In the last case the first
    // parameter is sound, and only the second one counted is missing.
    const Case cases[] = {
        {"negative parameter length", Wire(8, Param(-1, "abcd"), 1)},
        {"parameter past the payload", Wire(8, Param(5, "abcd"), 1)},
        {"fewer parameters than counted", Wire(17, Param(13, "0123456789ABC"), 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZAVIpcZmqMessageData record;
        ASSERT_EQ(record.Parse(c.wire.data(), c.wire.size()), 0);
        if (record.FirstParamLength() == 0) {
            char byte = 0;
            EXPECT_EQ(record.CopyFirstParam(&byte, 1), 0u);
        }
        // This ends only because a pop lowers the count even when the parameter does not fit.
        while (record.ParamCount() > 0)
            record.PopFirstParam();
        EXPECT_EQ(record.PayloadLength(), 0u);
    }
}

TEST(TZAVIpcZmqMessageData, ParseAcceptsTrailingBytesAndEmptyParams)
{
    // The payload is 4 + 7 + 2 = 13 bytes, and the two last ones belong to no parameter. They stay
    // through the first pop and vanish with the last parameter.
    const Bytes payload = Concat(Concat(Param(0, ""), Param(3, "abc")), Bytes{9, 9});
    const Bytes wire = Wire(static_cast<std::uint32_t>(payload.size()), payload, 2);
    TZAVIpcZmqMessageData record;
    ASSERT_EQ(record.Parse(wire.data(), wire.size()), 0);
    EXPECT_EQ(record.ParamCount(), 2);
    EXPECT_EQ(record.FirstParamLength(), 0u);
    record.PopFirstParam();
    EXPECT_EQ(record.FirstParamLength(), 3u);
    record.PopFirstParam();
    EXPECT_EQ(record.ParamCount(), 0);
    EXPECT_EQ(record.PayloadLength(), 0u);
}

TEST(TZAVIpcZmqMessageData, ParametersAppendCopyAndPop)
{
    TZAVIpcZmqMessageData record;
    ASSERT_TRUE(record.AppendParam("0123456789ABC", 13));
    EXPECT_EQ(record.ParamCount(), 1);
    EXPECT_EQ(record.PayloadLength(), 17u);

    std::vector<char> small(12, 'x');
    // A buffer one byte short gets nothing at all, not the first 12 bytes.
    EXPECT_EQ(record.CopyFirstParam(small.data(), 12), 0u);
    EXPECT_EQ(small, std::vector<char>(12, 'x'));

    const std::string big(1024, 'q');
    TZAVIpcZmqMessageData list;
    list.AppendParam(big.data(), 1024);
    std::vector<char> buffer(1025, '#');
    EXPECT_EQ(list.CopyFirstParam(buffer.data(), 1024), 1024u);
    EXPECT_EQ(std::string(buffer.data(), 1024), big);
    // A parameter that fits exactly is copied without a closing zero, so the byte behind it stays
    // as it was.
    EXPECT_EQ(buffer[1024], '#');

    // Bytes after the only parameter go with it.
    record.SetPayload("\x03\x00\x00\x00"
                      "abcTRAILING",
                      14);
    record.PopFirstParam();
    EXPECT_EQ(record.ParamCount(), 0);
    EXPECT_EQ(record.PayloadLength(), 0u);
    // A pop on an empty record does nothing; the unsigned count must not wrap round to 65535.
    record.PopFirstParam();
    EXPECT_EQ(record.ParamCount(), 0);
}

TEST(TZAVIpcZmqMessageData, MalformedFirstParameterReadsAsEmpty)
{
    struct Case {
        const char* name;
        Bytes payload;
        std::uint32_t payloadAfterPop;
    };
    // A pop of a broken parameter removes just its 4-byte length: 13 - 4 = 9 in the first case, 8
    // - 4 = 4 in the second. With fewer than 4 bytes left, the whole payload goes.
    const Case cases[] = {
        {"negative length", Concat(Param(-5, "abcd"), Param(1, "z")), 9},
        {"length past the payload", Param(100, "abcd"), 4},
        {"payload of 3 bytes", Bytes{1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZAVIpcZmqMessageData record;
        // Two parameters are needed so that one remains after the pop. Popping the last one
        // empties the payload and would hide how much was removed. SetPayload replaces the bytes
        // but keeps the count.
        record.AppendParam("a", 1);
        record.AppendParam("b", 1);
        record.SetPayload(c.payload.data(), static_cast<std::uint32_t>(c.payload.size()));
        char out[8];
        EXPECT_EQ(record.FirstParamLength(), 0u);
        EXPECT_EQ(record.CopyFirstParam(out, sizeof(out)), 0u);
        record.PopFirstParam();
        EXPECT_EQ(record.PayloadLength(), c.payloadAfterPop);
    }
}

TEST(TZAVIpcZmqMessageData, LimitsOfPayloadParamsAndName)
{
    TZAVIpcZmqMessageData record;
    record.AppendParam("ab", 2);
    const TZAVIpcZmqMessageData before = record;
    std::vector<std::uint8_t> huge(TZAVIpcZmqMessageData::kMaxPayload + 1);
    // Too large a payload throws, while AppendParam reports a lack of room by returning false;
    // both leave the record unchanged.
    EXPECT_THROW(record.SetPayload(huge.data(), static_cast<std::uint32_t>(huge.size())), std::length_error);
    EXPECT_EQ(record, before);
    EXPECT_FALSE(record.AppendParam(huge.data(), TZAVIpcZmqMessageData::kMaxPayload));
    EXPECT_EQ(record, before);

    TZAVIpcZmqMessageData many;
    // 65535 is the most a 16-bit count can hold. Empty parameters take 4 bytes each, 262140 in
    // all, far below the payload limit, so it is the count that stops the next one.
    for (int i = 0; i < 65535; ++i)
        ASSERT_TRUE(many.AppendParam(nullptr, 0));
    const std::uint32_t length = many.PayloadLength();
    EXPECT_FALSE(many.AppendParam("x", 1));
    EXPECT_EQ(many.ParamCount(), 65535);
    EXPECT_EQ(many.PayloadLength(), length);

    TZAVIpcZmqMessageData named;
    // The name field holds 50 bytes and may be full without a closing zero. Byte 50 already
    // belongs to the process id, which is 0 here, so the cut-off 'b' would show up there.
    named.SetIpcName(std::string(50, 'a') + "b");
    EXPECT_EQ(named.IpcName(), std::string(50, 'a'));
    const Bytes wire = named.WireBytes();
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 50), Bytes(50, 'a'));
    EXPECT_EQ(wire[50], 0);
}

TEST(TZAVIpcZmqMessageData, InlineDataBounds)
{
    TZAVIpcZmqMessageData record;
    ASSERT_TRUE(record.SetInlineData(60, "wxyz", 4));
    struct Case {
        std::size_t capacity, offset, length;
        bool ok;
    };
    // The inline area has 64 bytes, so 60 + 4 just fits and 61 + 4 does not. A length of 0 is fine
    // at the very end, 64, but not beyond it, and the target's capacity is checked as well.
    const Case cases[] = {{4, 60, 4, true}, {3, 60, 4, false}, {8, 61, 4, false}, {8, 64, 0, true}, {8, 65, 0, false}};
    for (const Case& c : cases) {
        char out[8] = {};
        EXPECT_EQ(record.GetInlineData(out, c.capacity, c.offset, c.length), c.ok) << c.offset << "+" << c.length;
    }
    char out[4];
    ASSERT_TRUE(record.GetInlineData(out, 4, 60, 4));
    EXPECT_EQ(std::string(out, 4), "wxyz");
    EXPECT_FALSE(record.GetInlineData(nullptr, 4, 0, 4));
    EXPECT_FALSE(record.SetInlineData(61, "wxyz", 4));
}

TEST(TZAVIpcZmqMessageData, CopyMoveAndPairing)
{
    TZAVIpcZmqMessageData original = SampleRequest();
    TZAVIpcZmqMessageData copy = original;
    EXPECT_EQ(copy, original);
    TZAVIpcZmqMessageData moved = std::move(copy);
    EXPECT_EQ(moved, original);
    // A moved-from record is not left in some unspecified state: it equals a new, empty one.
    EXPECT_EQ(copy, TZAVIpcZmqMessageData());

    TZAVIpcZmqMessageData reply = original;
    reply.SetResult(3);
    reply.PopFirstParam();
    // A reply still pairs with its request after its result and parameters have changed, but not
    // once the request code differs.
    EXPECT_TRUE(reply.SameRequest(original));
    EXPECT_NE(reply, original);
    reply.SetRequestCode(5);
    EXPECT_FALSE(reply.SameRequest(original));

    original.Clear();
    EXPECT_EQ(original, TZAVIpcZmqMessageData());
}
