// Requests without any pen: parameter checks (result 2, record otherwise unchanged), unknown
// devices (-3), reserved and unknown codes.
#include "devicehub/RequestDispatcher.h"
#include "devicehub/TDeviceManager.h"
#include "device/ipc/TZAVIpcZmqMessageData.h"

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

std::vector<Bytes> Params(const TZAVIpcZmqMessageData& record)
{
    std::vector<Bytes> params;
    TZAVIpcZmqMessageData copy = record;
    while (copy.ParamCount() > 0) {
        Bytes param(copy.FirstParamLength());
        copy.CopyFirstParam(param.data(), static_cast<std::uint32_t>(param.size()));
        params.push_back(param);
        copy.PopFirstParam();
    }
    return params;
}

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

const Bytes kSerial = Text("ZAV0123456789");
const Bytes kShort = Text("ZAV012345678");
const Bytes kLine = Text("0000000001, 01");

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

class RequestDispatcher : public testing::TestWithParam<Case>
{
protected:
    static void SetUpTestSuite()
    {
        // A drive folder that does not exist: no pen anywhere.
        setenv("TAVELO_TEST_DRIVES", "E=/nonexistent/tavelo-pen", 1);
        setenv("TAVELO_TEST_HID_SOCKET", "/nonexistent/tavelo-hid", 1);
        setenv("TAVELO_TEST_DONGLE_TTY", "/nonexistent/tavelo-tty", 1);
    }
    static void TearDownTestSuite() { devicehub::TDeviceManager::ClearDeviceMap(); }
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

} // namespace

TEST_P(RequestDispatcher, Table)
{
    const Case& c = GetParam();
    TZAVIpcZmqMessageData request;
    request.SetIpcName("ZAVDeviceControl.Process.42");
    request.SetProcessId(42);
    request.SetRequestCode(c.code);
    for (const Bytes& param : c.params)
        request.AppendParam(param.data(), static_cast<std::uint32_t>(param.size()));
    if (c.inlineLetter)
        request.SetInlineData(0, &c.inlineLetter, 1);
    devicehub::DispatchRequest(request);
    EXPECT_EQ(request.Result(), c.result);
    EXPECT_EQ(request.ResultApi(), c.api);
    EXPECT_EQ(Params(request), c.after);
    EXPECT_EQ(request.IpcName(), "ZAVDeviceControl.Process.42");
    std::uint8_t inlineData[64];
    ASSERT_TRUE(request.GetInlineData(inlineData, sizeof(inlineData), 0, sizeof(inlineData)));
    if (c.inlineZero)
        EXPECT_EQ(Bytes(inlineData, inlineData + 64), Bytes(64, 0));
    else
        EXPECT_EQ(Bytes(inlineData + 1, inlineData + 64), Bytes(63, 0));
}

INSTANTIATE_TEST_SUITE_P(WithoutPens, RequestDispatcher, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::to_string(info.index); });
