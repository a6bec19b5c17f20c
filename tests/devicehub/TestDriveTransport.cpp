// The drive transport over a fake SCSI pass-through: vendor operations, data phases, lengths,
// failures, and the fall-back when a drive's disk takes no SCSI commands.
#include "devicehub/TZAVDeviceUSBComm.h"
#include "devicehub/transport/TTransportRegistry.h"
#include "platform/TScsiPassThrough.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::TScsiPassThrough;

// One recorded pass-through call. `length` is the size asked for, and `data` is filled for sends
// alone, so a receive leaves it empty.
struct Command {
    Bytes block;
    TScsiPassThrough::EDirection direction;
    std::uint32_t length;
    Bytes data;
};

// Keeps every command; a receive answers with `reply` (transferred = its size, capped at the
// length asked for).
class FakeScsi : public TScsiPassThrough
{
public:
    // The log is borrowed and must outlive the fake. It belongs to the test because the fake
    // itself is handed over to the transport and cannot be inspected afterwards.
    FakeScsi(std::vector<Command>* log, Bytes reply, bool ok) : m_log(log), m_reply(std::move(reply)), m_ok(ok) {}

    bool Execute(const std::uint8_t* command, std::uint8_t commandLength, EDirection direction, void* data,
                 std::uint32_t length, std::uint32_t* transferred) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // The command block and outgoing data are copied, since the caller's buffers need not
        // survive the call.
        Command c{Bytes(command, command + commandLength), direction, length, Bytes()};
        if (direction == EDirection::ToDevice)
            c.data.assign(bytes, bytes + length);
        m_log->push_back(c);
        if (direction == EDirection::FromDevice) {
            // A 5000-byte reply to a 20-byte request copies 20 bytes, so the fake cannot write
            // past the caller's buffer. The copy is made even when m_ok is false, which lets a
            // test check that a refused command's data is not reported as received.
            const std::uint32_t n = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(m_reply.size()));
            std::memcpy(data, m_reply.data(), n);
            if (transferred)
                *transferred = n;
        }
        return m_ok;
    }

private:
    std::vector<Command>* m_log;
    Bytes m_reply;
    bool m_ok;
};

devicehub::TZAVDeviceUSBComm::TOpener Opener(std::vector<Command>* log, Bytes reply, bool ok = true)
{
    // Capturing by value gives every opened fake its own copy of the reply, while the copied
    // pointer still leads to the one shared log. The drive letter is ignored.
    return [=](char) { return std::make_unique<FakeScsi>(log, reply, ok); };
}

} // namespace

TEST(DriveTransport, ExchangeIsOneSendAndOneReceive)
{
    std::vector<Command> log;
    // The scripted reply has 7 bytes and the buffer below 20, so the reported length must come
    // from the transferred count and not from the capacity.
    devicehub::TZAVDeviceUSBComm comm('E', Opener(&log, {0x07, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00}));
    ASSERT_EQ(comm.Key(), 'E');
    const std::uint8_t frame[4] = {0x04, 0x00, 0x02, 0x00};
    std::uint8_t reply[20];
    int length = -1;
    ASSERT_TRUE(comm.Exchange(4, frame, &length, reply, sizeof(reply)));
    EXPECT_EQ(length, 7);
    EXPECT_EQ(reply[4], 0x02);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].block, Bytes({0xCE}));
    EXPECT_EQ(log[0].direction, TScsiPassThrough::EDirection::ToDevice);
    EXPECT_EQ(log[0].data, Bytes(frame, frame + 4));
    EXPECT_EQ(log[1].block, Bytes({0xCF}));
    EXPECT_EQ(log[1].direction, TScsiPassThrough::EDirection::FromDevice);
    // The receive asks for the whole buffer, although the reply turns out shorter.
    EXPECT_EQ(log[1].length, 20u);
}

TEST(DriveTransport, LengthsAndFailures)
{
    // `capacity` is the caller's buffer size, `asked` the length that must reach the SCSI command,
    // and `length` what Receive must report back.
    struct Case {
        const char* name;
        Bytes reply;
        bool ok;
        int capacity;
        bool received;
        int length;
        std::uint32_t asked;
    };
    const Bytes big(5000, 0x5A);
    // With room for 6000 bytes and 5000 on offer, the request is still limited to 4096, and so is
    // the result. The refused command has three bytes copied by the fake, yet the length must
    // remain -1.
    const Case cases[] = {
        {"a reply longer than the buffer is cut to it", big, true, 20, true, 20, 20},
        {"the data area holds at most 4096 bytes", big, true, 6000, true, 4096, 4096},
        {"a short reply reports its own length", {1, 2, 3}, true, 2048, true, 3, 2048},
        {"a refused command fails", {1, 2, 3}, false, 20, false, -1, 20},
    };
    for (const Case& c : cases) {
        std::vector<Command> log;
        devicehub::TZAVDeviceUSBComm comm('F', Opener(&log, c.reply, c.ok));
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.capacity));
        int length = -1;
        EXPECT_EQ(comm.Receive(&length, buffer.data(), c.capacity), c.received) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_EQ(log[0].length, c.asked) << c.name;
    }
    std::vector<Command> log;
    devicehub::TZAVDeviceUSBComm comm('F', Opener(&log, {}, false));
    const std::uint8_t frame[4] = {0x04, 0x00, 0x06, 0x00};
    EXPECT_FALSE(comm.Send(4, frame));
    EXPECT_FALSE(comm.Send(0, frame));
    EXPECT_FALSE(comm.Send(4, nullptr));
    // The one logged command is the refused send of the valid frame. The zero length and the null
    // frame must be turned down before any command is issued.
    EXPECT_EQ(log.size(), 1u);
}

TEST(DriveTransport, DiskWithoutScsiStaysClosed)
{
    // An opener that returns null stands for a disk without SCSI access. The transport can still
    // be constructed, but it reports the closed key and its receives fail.
    devicehub::TZAVDeviceUSBComm none('G', [](char) { return std::unique_ptr<TScsiPassThrough>(); });
    EXPECT_EQ(none.Key(), devicehub::TZAVDeviceComm::kClosedKey);
    int length = 0;
    std::uint8_t buffer[4];
    EXPECT_FALSE(none.Receive(&length, buffer, 4));

    // A test drive is a folder: the registry gets no drive transport for it.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp ? tmp : "/tmp") + "/driveH";
    // The result is ignored because the folder may remain from an earlier run.
    mkdir(folder.c_str(), 0755);
    ASSERT_EQ(setenv("TAVELO_TEST_DRIVES", ("H=" + folder).c_str(), 1), 0);
    devicehub::InstallDriveTransports();
    devicehub::TZAVDeviceComm* transport = nullptr;
    EXPECT_EQ(devicehub::AcquireTransport('H', &transport), 5);
    EXPECT_EQ(transport, nullptr);
    // The setting belongs to the whole process and would otherwise still map H for later tests.
    unsetenv("TAVELO_TEST_DRIVES");
}
