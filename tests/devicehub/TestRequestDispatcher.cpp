// Requests without any pen: parameter checks (result 2, record otherwise unchanged), unknown
// devices (-3), reserved and unknown codes.
#include "device/ipc/TZAVIpcZmqMessageData.h"
#include "devicehub/RequestDispatcher.h"
#include "devicehub/TDeviceManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Unpacks the parameters by popping them off a copy, so the record itself stays intact for the
// checks that follow. A record without parameters gives an empty list.
std::vector<Bytes> Params(const TZAVIpcZmqMessageData& record)
{
    std::vector<Bytes> params;
    TZAVIpcZmqMessageData copy = record;
    while (copy.ParamCount() > 0) {
        // The buffer is sized before the copy and the pop comes last, because the length, copy and
        // pop calls all act on whatever parameter is currently first.
        Bytes param(copy.FirstParamLength());
        copy.CopyFirstParam(param.data(), static_cast<std::uint32_t>(param.size()));
        params.push_back(param);
        copy.PopFirstParam();
    }
    return params;
}

// One request and the reply expected for it. An inlineLetter of 0 means the request gets no inline
// data. With inlineZero set, all 64 inline bytes of the reply must be zero; when it is false, byte
// 0 is left unchecked and only the other 63 must be.
struct Case {
    const char* name;
    std::int32_t code;
    std::vector<Bytes> params;
    char inlineLetter;
    int result;
    int api;
    std::vector<Bytes> after; // the reply's parameters
    bool inlineZero = true;
};

// Thirteen characters, the shortest serial these cases expect to be looked up. kShort has twelve
// and must be refused with result 2.
const Bytes kSerial = Text("ZAV0123456789");
const Bytes kShort = Text("ZAV012345678");
const Bytes kLine = Text("0000000001, 01");

// Three patterns repeat here. Result 2 goes with api -1 and leaves the parameters as they were
// sent. Result 1 with api -3 drops the request's parameters: codes 6 and 8 then answer with a
// zero-filled block of full size (776 or 1024 bytes), while 7, 9, 18, 19 and 20 answer with none.
// Unknown codes give result 3 and keep what was sent. The 22-character text for code 6 shows that
// characters after the thirteenth do not make a serial invalid.
std::vector<Case> Cases()
{
    return {
        {"reserved", 3, {kSerial}, 0, 1, 0, {kSerial}},
        {"unknown code", 23, {kSerial}, 0, 3, -1, {kSerial}},
        {"code 0", 0, {}, 0, 3, -1, {}},
        {"device list without pens", 5, {}, 0, 1, 0, {Bytes(1024, 0)}},
        {"info without parameter", 6, {}, 0, 2, -1, {}},
        {"info with a 12-byte serial", 6, {kShort}, 0, 2, -1, {kShort}},
        {"info of an unknown pen", 6, {Text("ZAV0123456789-and-more")}, 0, 1, -3, {Bytes(776, 0)}},
        {"disk space with a 12-byte serial", 7, {kShort, kLine}, 0, 2, -1, {kShort, kLine}},
        {"disk space of an unknown pen", 7, {kSerial}, 0, 1, -3, {}},
        {"download list of an unknown pen", 8, {kSerial}, 0, 1, -3, {Bytes(1024, 0)}},
        {"line removal with one parameter", 9, {kSerial}, 0, 2, -1, {kSerial}},
        {"line removal with a 12-byte serial", 9, {kShort, kLine}, 0, 2, -1, {kShort, kLine}},
        {"line removal on an unknown pen", 9, {kSerial, kLine}, 0, 1, -3, {}},
        {"eject of an unknown pen", 18, {kSerial}, 0, 1, -3, {}},
        {"drive of an unknown pen", 19, {kSerial}, 0, 1, -3, {}},
        {"drive with a 12-byte serial", 19, {kShort}, 0, 2, -1, {kShort}},
        {"serial of drive B", 20, {}, 'B', 1, -3, {}, false},
        {"serial of an empty drive", 20, {}, 'E', 1, -3, {}, false},
    };
}

// A drive folder that does not exist: no pen anywhere.
void WithoutPens()
{
    // The last argument makes setenv overwrite a value inherited from the environment, so pens
    // configured for the surrounding run cannot leak into these cases. The settings hold for the
    // whole process and are not restored afterwards.
    setenv("TAVELO_TEST_DRIVES", "E=/nonexistent/tavelo-pen", 1);
    setenv("TAVELO_TEST_HID_SOCKET", "/nonexistent/tavelo-hid", 1);
    setenv("TAVELO_TEST_DONGLE_TTY", "/nonexistent/tavelo-tty", 1);
}

class RequestDispatcher : public testing::TestWithParam<Case>
{
protected:
    static void SetUpTestSuite() { WithoutPens(); }
    // The device map is reached through static calls and outlives the suite, so it is emptied here
    // before other suites in the same process use it.
    static void TearDownTestSuite() { devicehub::TDeviceManager::ClearDeviceMap(); }
};

class RequestWire : public testing::Test
{
protected:
    static void SetUpTestSuite() { WithoutPens(); }
    static void TearDownTestSuite() { devicehub::TDeviceManager::ClearDeviceMap(); }
};

// Makes googletest show a case by its name in failure output.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

} // namespace

// DispatchRequest turns the request into its reply in place, so everything below reads the same
// object that was sent.
TEST_P(RequestDispatcher, Table)
{
    const Case& c = GetParam();
    TZAVIpcZmqMessageData request;
    request.SetIpcName("ZAVDeviceControl.Process.42");
    request.SetProcessId(42);
    request.SetRequestCode(c.code);
    for (const Bytes& param : c.params)
        request.AppendParam(param.data(), static_cast<std::uint32_t>(param.size()));
    // Only a case with a letter writes inline data, and then only byte 0.
    if (c.inlineLetter)
        request.SetInlineData(0, &c.inlineLetter, 1);
    devicehub::DispatchRequest(request);
    EXPECT_EQ(request.Result(), c.result);
    EXPECT_EQ(request.ResultApi(), c.api);
    EXPECT_EQ(Params(request), c.after);
    EXPECT_EQ(request.IpcName(), "ZAVDeviceControl.Process.42");
    // The read has to succeed before the comparison, since the local buffer is not initialised;
    // hence ASSERT here and EXPECT elsewhere.
    std::uint8_t inlineData[64];
    ASSERT_TRUE(request.GetInlineData(inlineData, sizeof(inlineData), 0, sizeof(inlineData)));
    if (c.inlineZero)
        EXPECT_EQ(Bytes(inlineData, inlineData + 64), Bytes(64, 0));
    else
        EXPECT_EQ(Bytes(inlineData + 1, inlineData + 64), Bytes(63, 0));
}

// Test names may not contain spaces, which the case names do, so the index serves as the name.
INSTANTIATE_TEST_SUITE_P(WithoutPens, RequestDispatcher, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::to_string(info.index); });

namespace {

// The request as a client would send it, with `spare` bytes after the declared parameters, parsed
// as devicehub's receive does.
TZAVIpcZmqMessageData Received(std::int32_t code, const std::vector<Bytes>& params, const Bytes& spare,
                               int declaredLength = -1)
{
    TZAVIpcZmqMessageData record;
    record.SetIpcName("ZAVDeviceControl.Process.42");
    record.SetRequestCode(code);
    for (const Bytes& param : params)
        record.AppendParam(param.data(), static_cast<std::uint32_t>(param.size()));
    // Appends the spare bytes and then patches the payload length so that it covers them. Code 6
    // with a 13-byte serial and 4 spare bytes has a payload of 4 + 13 + 4 = 21, stored at offset
    // 208 as 15 00 00 00.
    Bytes wire = record.WireBytes();
    wire.insert(wire.end(), spare.begin(), spare.end());
    const std::uint32_t payload = static_cast<std::uint32_t>(wire.size() - 212);
    for (int i = 0; i < 4; ++i)
        wire[208 + i] = static_cast<std::uint8_t>(payload >> (8 * i));
    // Overwrites the length prefix of the first parameter, which starts the payload at offset 212.
    // The payload must hold at least those four bytes, so a caller using this passes a parameter.
    if (declaredLength >= 0) {
        for (int i = 0; i < 4; ++i)
            wire[212 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(declaredLength) >> (8 * i));
    }
    TZAVIpcZmqMessageData parsed;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(parsed.Parse(wire.data(), wire.size()), 0);
    return parsed;
}

} // namespace

// Spare bytes after the declared parameters never end up in front of a reply's parameter: the
// client's own parse reads the reply and finds exactly the parameter it expects.
TEST_F(RequestWire, ReplyCarriesOnlyItsOwnParameter)
{
    // The second request of code 6 carries a parameter too many, which must vanish from the reply
    // just like the spare bytes.
    const struct {
        std::int32_t code;
        std::vector<Bytes> params;
        std::uint32_t replyParam;
    } requests[] = {{5, {}, 1024}, {6, {kSerial}, 776}, {6, {kSerial, kLine}, 776}, {8, {kSerial}, 1024}};
    for (const auto& r : requests) {
        // The sizes lie below, at and above the four bytes of a length prefix, so the spare bytes
        // could be taken for part of a prefix, a whole one, or a prefix with data.
        for (std::size_t spare : {1u, 4u, 14u}) {
            SCOPED_TRACE("request " + std::to_string(r.code) + " with " + std::to_string(spare) + " spare bytes");
            TZAVIpcZmqMessageData request = Received(r.code, r.params, Bytes(spare, 0x7F));
            devicehub::DispatchRequest(request);
            // The reply goes through its wire form and a fresh parse, so leftovers that the
            // dispatched object might hide would show up here.
            const Bytes wire = request.WireBytes();
            TZAVIpcZmqMessageData reply;
            ASSERT_EQ(reply.Parse(wire.data(), wire.size()), 0);
            EXPECT_EQ(reply.Result(), 1);
            ASSERT_EQ(reply.ParamCount(), 1);
            EXPECT_EQ(reply.FirstParamLength(), r.replyParam);
            // Nothing but the four-byte prefix and the parameter: 780 bytes for code 6, 1028 for
            // codes 5 and 8.
            EXPECT_EQ(reply.PayloadLength(), r.replyParam + 4);
        }
    }
}

// A first parameter whose length passes the payload is answered at once with result 2.
TEST_F(RequestWire, ParameterPastThePayloadIsABadParameter)
{
    for (std::int32_t code : {6, 7, 8, 9, 18, 19}) {
        SCOPED_TRACE("request " + std::to_string(code));
        // The two parameters make a payload of 4 + 13 + 4 + 14 = 35 bytes, while the first prefix
        // claims 1000. Received still expects the parse to succeed, so the refusal has to come
        // from the dispatcher.
        TZAVIpcZmqMessageData request = Received(code, {kSerial, kLine}, {}, 1000);
        devicehub::DispatchRequest(request);
        EXPECT_EQ(request.Result(), 2);
        EXPECT_EQ(request.ResultApi(), -1);
    }
}
