// The HID and serial-dongle transports against the pen stand-in: the device information through
// command 06, start and stop of the poll, a pushed status frame with a code, the report chunking
// of the HID test socket, and a pen that sends garbage, stops mid-packet or goes away.
#include "devicehub/transport/PacketDump.h"
#include "devicehub/transport/TSlpReceiver.h"
#include "devicehub/transport/TTransportRegistry.h"
#include "devicehub/transport/TZAVDeviceHIDComm.h"
#include "devicehub/transport/TZAVDeviceZigbeeComm.h"
#include "devicehub/transport/ZavDeviceInfo.h"
#include "tests/devicehub/transport/PenReplies.h"
#include "tests/devicehub/transport/TFakePenProcess.h"
#include "tests/devicehub/transport/TScriptedPen.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <unistd.h>

using namespace devicehub;
using namespace penreplies;

namespace {

const char* const kSerial = "ZAV0123456789";

using TClockTime = std::chrono::steady_clock;

// The process id keeps test programs that run at the same time on separate sockets. An empty
// TMPDIR counts as unset and gives /tmp.
std::string TestSocketPath()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/pen-" + std::to_string(getpid()) + ".sock";
}

bool WaitAlive(TZAVDeviceSLPComm& transport)
{
    const auto end = TClockTime::now() + std::chrono::seconds(10);
    while (transport.Link().AliveCount() <= 0) {
        if (TClockTime::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// One exchange as the callers make it, with their attempts; the reply on success.
bool Ask(TZAVDeviceComm& transport, const TBytes& frame, int capacity, int attempts, TBytes* reply)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Exchange writes straight into the vector, so each attempt starts with the full capacity
        // of zeroed bytes. Success cuts it to the reported length; after a failed last attempt it
        // still holds capacity bytes, so callers must go by the result, not the size.
        reply->assign(static_cast<std::size_t>(capacity), 0);
        int length = 0;
        if (transport.Exchange(4, frame.data(), &length, reply->data(), capacity)) {
            reply->resize(static_cast<std::size_t>(length));
            return true;
        }
    }
    return false;
}

// The byte right after the four-byte header says whether the pen took the command, and zero means
// accepted. The size is checked before reply[4] is read, since a reply can end with its header.
bool PollAccepted(TZAVDeviceComm& transport, const TBytes& frame)
{
    TBytes reply;
    return Ask(transport, frame, 20, 3, &reply) && reply.size() >= 5 && reply[4] == 0;
}

// A failed ASSERT in a helper like this ends only the helper; the calling test goes on with its
// next statement.
void ReadsDeviceInformation(TZAVDeviceSLPComm& transport)
{
    ASSERT_TRUE(WaitAlive(transport));
    TBytes reply;
    ASSERT_TRUE(Ask(transport, kInfoFrame, 2048, 4, &reply));
    ZavDeviceInfo info;
    ParseDeviceInfo(reply.data(), reply.size(), &info);
    EXPECT_EQ(sizeof(info), 776u);
    EXPECT_EQ(info.kind, 1);
    EXPECT_STREQ(info.serial, kSerial);
    EXPECT_STREQ(info.model, "ZP-20 Reader");
    EXPECT_EQ(info.firmware, 0x01020304u);
    EXPECT_STREQ(info.version, "V1.2.3 build 2026");
    EXPECT_EQ(info.audioFormat, 2);
    EXPECT_EQ(info.sampleRate, 16000);
}

// Runs one poll in the order start, status, pushed code, status, stop. The status request is
// answered from what the pen has already pushed, without asking it, so the first reply is a bare
// header and a later one carries the code.
void PollsAndReceivesAPushedCode(TZAVDeviceSLPComm& transport, TFakePenProcess& pen)
{
    ASSERT_TRUE(PollAccepted(transport, kPollStartFrame));
    TBytes reply;
    ASSERT_TRUE(Ask(transport, kStatusFrame, 20, 1, &reply));
    EXPECT_EQ(reply, kStatusFrame) << "nothing pushed yet: an empty status reply";
    ASSERT_TRUE(pen.Command("status 010000 11223344556677"));
    ASSERT_TRUE(pen.WaitFor("SENT P"));
    const auto end = TClockTime::now() + std::chrono::seconds(5);
    do {
        ASSERT_TRUE(Ask(transport, kStatusFrame, 20, 1, &reply));
        if (reply.size() > 4)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (TClockTime::now() < end);
    EXPECT_EQ(reply, penreplies::Frame(0x02, 0x00, Hex("01 00 00 11 22 33 44 55 66 77")));
    ASSERT_TRUE(PollAccepted(transport, kPollStopFrame));
    EXPECT_TRUE(pen.WaitFor("COMMAND 04000100"));
    EXPECT_TRUE(pen.WaitFor("COMMAND 04000101"));
    EXPECT_TRUE(pen.Records("COMMAND 04000200").empty()) << "the status poll never reaches the pen";
}

// The bytes of every output report the pen saw, in order, after checking each report's shape.
TBytes ReportedBytes(TFakePenProcess& pen, std::size_t reportLength, std::size_t* reports)
{
    TBytes bytes;
    const std::vector<std::string> lines = pen.Records("REPORT ");
    *reports = lines.size();
    for (const std::string& line : lines) {
        char hex[1024] = {};
        unsigned length = 0, id = 99;
        EXPECT_EQ(std::sscanf(line.c_str(), "REPORT %u %u %1023s", &length, &id, hex), 3) << line;
        EXPECT_EQ(length, reportLength) << line;
        EXPECT_EQ(id, 0u) << line;
        // Two digits make one byte. The report id is counted in the length but is not among the
        // digits: a report of length 9 brings 16 digits, which are 8 bytes.
        for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    }
    return bytes;
}

class PenTransports : public testing::Test
{
protected:
    void SetUp() override { SetPacketDumpOutput(nullptr); }
    // The stand-in on the HID test socket, with the transports pointed at it.
    bool StartHidPen(TFakePenProcess* pen)
    {
        std::string served;
        if (!pen->Start(&served))
            return false;
        // Replaces the path an earlier test has set. It must happen before a transport is created,
        // so the tests start the pen first.
        setenv("TAVELO_TEST_HID_SOCKET", served.c_str(), 1);
        return true;
    }
};

} // namespace

TEST_F(PenTransports, DongleOnAPseudoTerminal)
{
    TFakePenProcess pen({"--pty", "--tick-ms", "500"});
    std::string tty;
    ASSERT_TRUE(pen.Start(&tty));
    setenv("TAVELO_TEST_DONGLE_TTY", tty.c_str(), 1);
    {
        // Lives in its own block so that it is closed before the process-wide transport opens the
        // same terminal.
        TZAVDeviceZigbeeComm dongle;
        ASSERT_EQ(dongle.Key(), 1);
        ReadsDeviceInformation(dongle);
        PollsAndReceivesAPushedCode(dongle, pen);
    }
    // The process-wide dongle transport, as the device registry finds a pen behind it.
    TZAVDeviceZigbeeComm* shared = GetDongleTransport();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(GetDongleTransport(), shared);
    ASSERT_TRUE(WaitAlive(*shared));
    std::string list;
    ASSERT_EQ(ReadDongleSerial(&list), 1);
    EXPECT_EQ(list, std::string(kSerial) + "\n");
    EXPECT_EQ(IsDongleSerial(kSerial), 0);
    // One character short of the 13 in kSerial: a mere prefix does not match, while the longer
    // serial below does because its extra characters are not compared.
    EXPECT_EQ(IsDongleSerial("ZAV012345678"), -3);
    TZAVDeviceComm* found = nullptr;
    EXPECT_EQ(FindDongleTransport("ZAV0123456789-extra", &found), 0) << "13 characters compared";
    EXPECT_EQ(found, shared);
    EXPECT_EQ(ReleaseTransport(&found), 0);
    EXPECT_EQ(FindDongleTransport("ZAV9999999999", &found), 5);

    // The pen goes away: the exchange fails in bounded time and the transport still closes.
    ASSERT_TRUE(pen.Quit());
    const auto start = TClockTime::now();
    TBytes reply;
    EXPECT_FALSE(Ask(*shared, kPollStartFrame, 20, 1, &reply));
    EXPECT_LT(TClockTime::now() - start, std::chrono::seconds(15));
}

TEST_F(PenTransports, HidSocketWithSmallReports)
{
    const std::string socketPath = TestSocketPath();
    TFakePenProcess pen(
        {"--hid-socket", socketPath, "--output-report", "9", "--input-report", "17", "--tick-ms", "500"});
    ASSERT_TRUE(StartHidPen(&pen));
    {
        TZAVDeviceHIDComm hid;
        ASSERT_EQ(hid.Key(), 0);
        ReadsDeviceInformation(hid);
        PollsAndReceivesAPushedCode(hid, pen);
    }
    std::size_t reports = 0;
    const TBytes stream = ReportedBytes(pen, 9, &reports);
    TSlpReceiver receiver;
    std::size_t packets = 0;
    for (const uint8_t byte : stream)
        packets += receiver.Feed(byte) ? 1 : 0;
    // Three commands reach the pen, information, start and stop, and at least one reply is
    // acknowledged, which makes four packets. The zeros that pad the reports lie between packets,
    // and the receiver passes over them.
    EXPECT_GE(packets, 4u);
    EXPECT_GT(reports, packets);
    // The 10-byte packet of command 06 takes two 8-byte pieces, the second one padded with zeros.
    const std::vector<std::string> lines = pen.Records("REPORT ");
    const auto first = std::find(lines.begin(), lines.end(), "REPORT 9 0 5c53000005040006");
    // Both positions are checked before first[1] is read. The second piece must be the very next
    // report, with no other packet in between.
    ASSERT_NE(first, lines.end());
    ASSERT_NE(first + 1, lines.end());
    EXPECT_EQ(first[1], "REPORT 9 0 0062000000000000");

    TZAVDeviceHIDComm* shared = GetHidTransport();
    ASSERT_NE(shared, nullptr);
    ASSERT_TRUE(WaitAlive(*shared));
    // The 20 characters already in the list are kept and count towards the limit: 20 + 11 = 31, so
    // only 11 of the serial's 13 characters fit, yet one pen is still reported.
    std::string list(20, 'x');
    ASSERT_EQ(ReadHidSerial(&list), 1);
    EXPECT_EQ(list, std::string(20, 'x') + "ZAV01234567") << "31 characters at most";
    EXPECT_EQ(IsHidSerial(kSerial), 0);
    TZAVDeviceComm* found = nullptr;
    EXPECT_EQ(FindHidTransport(kSerial, &found), 0);
    EXPECT_EQ(found, shared);
    EXPECT_EQ(ReleaseTransport(&found), 0);
}

TEST_F(PenTransports, HidAcknowledgementFillsOne65ByteReport)
{
    TFakePenProcess pen({"--hid-socket", TestSocketPath(), "--tick-ms", "500"});
    ASSERT_TRUE(StartHidPen(&pen));
    TZAVDeviceHIDComm hid;
    ASSERT_EQ(hid.Key(), 0);
    ReadsDeviceInformation(hid);
    ASSERT_TRUE(pen.WaitFor("SENT S"));
    EXPECT_TRUE(pen.WaitFor("REPORT 65 0 5c4100000142" + std::string(116, '0'))) << "00, the six bytes, 58 zero bytes";
}

TEST_F(PenTransports, GarbageSilenceCutPacketsAndADisappearingPen)
{
    TFakePenProcess pen({"--hid-socket", TestSocketPath(), "--tick-ms", "300"});
    ASSERT_TRUE(StartHidPen(&pen));
    TZAVDeviceHIDComm hid;
    ASSERT_TRUE(WaitAlive(hid));

    std::mt19937 random(8);
    std::string garbage;
    // Every seventh byte is 5C, 86 of the 600, so the receiver meets many packet starts that lead
    // nowhere. The fixed seed repeats the same bytes in each run.
    for (int i = 0; i < 600; ++i) {
        const int byte = i % 7 == 0 ? 0x5C : static_cast<int>(random() & 0xFF);
        char hex[3];
        std::snprintf(hex, sizeof(hex), "%02x", byte);
        garbage += hex;
    }
    ASSERT_TRUE(pen.Command("raw " + garbage));
    // A data packet that announces five bytes but brings one can leave the receiver mid-packet
    // when the next reply arrives. The three attempts in PollAccepted leave room for an exchange
    // lost to this.
    ASSERT_TRUE(pen.Command("raw 5c5300000501"));
    EXPECT_TRUE(PollAccepted(hid, kPollStartFrame)) << "the link recovers from garbage";

    ASSERT_TRUE(pen.Command("silent on"));
    auto start = TClockTime::now();
    TBytes reply;
    // One attempt only, so the time measured is that of a single failed exchange with its resends
    // and reset.
    EXPECT_FALSE(Ask(hid, kPollStartFrame, 20, 1, &reply));
    EXPECT_LT(TClockTime::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(pen.Records("RECV R").empty()) << "the transport reset the link";
    ASSERT_TRUE(pen.Command("silent off"));
    EXPECT_TRUE(PollAccepted(hid, kPollStartFrame));

    ASSERT_TRUE(pen.Command("cut"));
    start = TClockTime::now();
    EXPECT_FALSE(Ask(hid, kPollStopFrame, 20, 1, &reply)) << "the reply stopped mid-packet";
    EXPECT_LT(TClockTime::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(pen.WaitFor("CUT"));
    ASSERT_TRUE(pen.Command("silent off"));
    EXPECT_TRUE(PollAccepted(hid, kPollStopFrame));

    ASSERT_TRUE(pen.Quit());
    start = TClockTime::now();
    // The transport outlives its pen here, so its destructor at the end of the test also runs with
    // the other side gone.
    EXPECT_FALSE(Ask(hid, kPollStartFrame, 20, 1, &reply));
    EXPECT_LT(TClockTime::now() - start, std::chrono::seconds(5));
}
