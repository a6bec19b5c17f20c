// The transport operations over the packet link, on a fake clock with an in-process pen: the
// device-information cache and its expiry, the status poll from pushed frames, echo checks and
// the resets after failures.
#include "devicehub/transport/PacketDump.h"
#include "devicehub/transport/TZAVDeviceSLPComm.h"
#include "devicehub/transport/ZavDeviceInfo.h"
#include "platform/TManualResetEvent.h"
#include "tests/devicehub/transport/PenReplies.h"
#include "tests/devicehub/transport/TScriptedPen.h"
#include "tests/support/TFakeClock.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace devicehub;
using namespace penreplies;

namespace {

// Runs the transport against a scripted pen without threads or real time. A command goes through
// the link to the pen's writer, the pen answers by its command byte, and waits that find nothing
// move the fake clock. Unasked bytes enter the link through PenSends. The tests then compare the
// reply with what the pen was asked, what was written and which waits expired, which tells an
// answer from the cache from one fetched anew.
const TBytes kTick = Hex("5C 54 00 00 01 55");

class SlpCommTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetPacketDumpOutput(nullptr);
        pen.Attach(comm.Link());
        // An acknowledgement time of 200 ms and no pause before data; the elapsed time expected
        // further down is built on this 200.
        ASSERT_EQ(comm.Link().SlpOpen(pen.Writer(), 200, false), 0);
        // Replies are chosen by the command, the third byte of a frame: 06 asks for the device
        // information, 01 starts polling.
        pen.SetReply(0x06, penreplies::InfoReply(penreplies::TypicalItems()));
        pen.SetReply(0x01, penreplies::Frame(0x01, 0x00, {0x00}));
    }
    void PenSends(const TBytes& bytes) { comm.Link().SlpOnBytes(bytes.data(), bytes.size()); }
    // Fills the buffer with EE and the length with -1 first, so that whatever the exchange leaves
    // untouched can be told from what it wrote.
    bool Exchange(const TBytes& frame, std::size_t capacity = 2048)
    {
        reply.assign(capacity, 0xEE);
        replyLength = -1;
        return comm.Exchange(static_cast<int>(frame.size()), frame.data(), &replyLength, reply.data(),
                             static_cast<int>(capacity));
    }
    // The length may still be -1 if the exchange never set it; the lower bound of 0 keeps the
    // range valid.
    TBytes Reply() const { return TBytes(reply.begin(), reply.begin() + std::max(replyLength, 0)); }

    // Declared first because the transport and the pen are both built on it.
    TFakeClock clock;
    TZAVDeviceSLPComm comm{clock};
    TScriptedPen pen{clock};
    TBytes reply;
    int replyLength = 0;
};

} // namespace

TEST_F(SlpCommTest, DeviceInformationWaitsForASignOfLifeThenParses)
{
    EXPECT_FALSE(Exchange(kInfoFrame)) << "the pen has sent nothing yet";
    // The refusal came before anything was sent, so a missing pen costs no time-out.
    EXPECT_TRUE(pen.Written().empty());
    PenSends(kTick);
    ASSERT_TRUE(Exchange(kInfoFrame));
    EXPECT_EQ(Reply(), penreplies::InfoReply(penreplies::TypicalItems()));
    EXPECT_TRUE(std::all_of(reply.begin() + replyLength, reply.end(), [](uint8_t b) { return b == 0; }))
        << "the rest of the buffer is zeroed";
    ZavDeviceInfo info;
    ParseDeviceInfo(reply.data(), static_cast<std::size_t>(replyLength), &info);
    EXPECT_STREQ(info.serial, "ZAV0123456789");
    EXPECT_STREQ(info.model, "ZP-20 Reader");
    EXPECT_EQ(info.firmware, 0x01020304u);
}

TEST_F(SlpCommTest, DeviceInformationIsCachedUntilThePenFallsSilentOrResets)
{
    PenSends(kTick);
    ASSERT_TRUE(Exchange(kInfoFrame));
    const TBytes first = Reply();
    ASSERT_TRUE(Exchange(kInfoFrame));
    EXPECT_EQ(Reply(), first) << "answered from the cache, with its length";
    // Still one command at the pen, so the second answer did not come from it.
    EXPECT_EQ(pen.Commands().size(), 1u);

    // Long enough for the pen to count as silent. The cached block must not be served then, since
    // the pen may have been exchanged.
    clock.Advance(std::chrono::milliseconds(6000));
    EXPECT_FALSE(Exchange(kInfoFrame)) << "silent pen: neither cache nor question";
    EXPECT_EQ(pen.Commands().size(), 1u);

    // A different serial number makes a stale cached answer visible.
    pen.SetReply(0x06, penreplies::InfoReply(penreplies::TypicalItems("ZAV9999999999")));
    PenSends(kTick);
    ASSERT_TRUE(Exchange(kInfoFrame));
    EXPECT_EQ(pen.Commands().size(), 2u);
    ZavDeviceInfo info;
    ParseDeviceInfo(reply.data(), static_cast<std::size_t>(replyLength), &info);
    EXPECT_STREQ(info.serial, "ZAV9999999999") << "another pen on the same dongle";

    // The clock has not moved since the last answer, so it is the reset and not silence that
    // forces the third question.
    PenSends(SlpResetPacket());
    ASSERT_TRUE(Exchange(kInfoFrame));
    EXPECT_EQ(pen.Commands().size(), 3u) << "a link reset forgets the cache";
}

// Status frames are collected as the pen pushes them. The poll reads from that store, needs no
// earlier sign of life and succeeds even when the store is empty.
TEST_F(SlpCommTest, StatusPollTakesPushedFramesWithoutWriting)
{
    const TBytes status = penreplies::Frame(0x02, 0x00, Hex("01 00 00 11 22 33 44 55 66 77"));
    ASSERT_TRUE(Exchange(kStatusFrame, 20));
    // The empty answer is a bare header: length 4 in two bytes, low byte first, then command 02
    // and a zero.
    EXPECT_EQ(ToHex(Reply()), "04 00 02 00");
    for (const TBytes& packet : SlpSplitMessage(kSlpPushed, status.data(), status.size()))
        PenSends(packet);
    ASSERT_TRUE(Exchange(kStatusFrame, 20));
    EXPECT_EQ(Reply(), status);
    // A pushed frame is handed out once, so the next poll is back to the 4-byte answer.
    ASSERT_TRUE(Exchange(kStatusFrame, 20));
    EXPECT_EQ(replyLength, 4);
    EXPECT_TRUE(pen.Written().empty());
}

// The reply must carry the command that was asked: 02 in answer to 01 fails. The failure does not
// stick, and the next exchange works.
TEST_F(SlpCommTest, ReplyWithAnotherCommandFailsTheExchange)
{
    PenSends(kTick);
    pen.SetReply(0x01, penreplies::Frame(0x02, 0x00, {0x00}));
    EXPECT_FALSE(Exchange(kPollStartFrame, 20));
    pen.SetReply(0x01, penreplies::Frame(0x01, 0x00, {0x00}));
    ASSERT_TRUE(Exchange(kPollStartFrame, 20));
    EXPECT_EQ(ToHex(Reply()), "05 00 01 00 00");
}

TEST_F(SlpCommTest, MissingReplyResetsTheLinkAfter5000ms)
{
    // No reply is scripted for command 09, so the pen receives the command but sends no message.
    const TBytes unanswered = {0x04, 0x00, 0x09, 0x00};
    EXPECT_FALSE(Exchange(unanswered, 20));
    EXPECT_EQ(pen.Commands().size(), 1u);
    // The failed exchange set the length to 0 in place of the -1 from before.
    EXPECT_EQ(replyLength, 0);
    EXPECT_EQ(clock.ExpiredWaits().back(), std::chrono::milliseconds(5000));
    EXPECT_EQ(pen.WrittenOfType(kSlpReset), 1u);
}

TEST_F(SlpCommTest, UnacknowledgedCommandResetsTheLink)
{
    pen.SetSilent(true);
    EXPECT_FALSE(Exchange(kPollStartFrame, 20));
    // Five data packets and five resets, each waiting 200 ms for an acknowledgement, add up to the
    // 2000 ms on the clock.
    EXPECT_EQ(pen.WrittenOfType(kSlpData), 5u);
    EXPECT_EQ(pen.WrittenOfType(kSlpReset), 5u);
    EXPECT_EQ(clock.Now(), std::chrono::milliseconds(2000));
}

TEST_F(SlpCommTest, MalformedCallsChangeNothing)
{
    // With a sign of life given, the refusals below are due to the arguments and not to a silent
    // pen.
    PenSends(kTick);
    int length = 0;
    uint8_t buffer[8] = {};
    EXPECT_FALSE(comm.Exchange(0, kInfoFrame.data(), &length, buffer, sizeof(buffer)));
    // A frame needs at least its 4 header bytes, and so does the reply buffer two lines down.
    EXPECT_FALSE(comm.Exchange(3, kInfoFrame.data(), &length, buffer, sizeof(buffer)));
    EXPECT_FALSE(comm.Exchange(4, nullptr, &length, buffer, sizeof(buffer)));
    EXPECT_FALSE(comm.Exchange(4, kInfoFrame.data(), &length, buffer, 3));
    EXPECT_FALSE(comm.Exchange(4, kInfoFrame.data(), nullptr, buffer, sizeof(buffer)));
    EXPECT_FALSE(comm.Send(0, kInfoFrame.data()));
    EXPECT_FALSE(comm.Receive(&length, buffer, 0));
    EXPECT_TRUE(pen.Written().empty());
}

// A pen that pushes nothing gives the poll nothing to read: it waits for a push (looking at the
// stop every 250 ms) rather than waking every 20 ms; a push ends the wait, a counting status slot
// keeps the period, a stop is seen at once.
TEST_F(SlpCommTest, PollWaitsForAPushWhileNothingIsPending)
{
    platform::TManualResetEvent run;
    run.Set();
    // False means that polling goes on, true that the stop was seen. The event is set while
    // running and reset to stop.
    EXPECT_FALSE(comm.WaitBeforePoll(run, std::chrono::milliseconds(20)));
    ASSERT_EQ(clock.ExpiredWaits().size(), 1u);
    EXPECT_EQ(clock.ExpiredWaits()[0], std::chrono::milliseconds(250));

    PenSends(SlpSplitMessage(kSlpPushed, kStatusFrame.data(), kStatusFrame.size()).at(0));
    EXPECT_FALSE(comm.WaitBeforePoll(run, std::chrono::milliseconds(20)));
    EXPECT_EQ(clock.ExpiredWaits().size(), 1u) << "a push is there: no wait";

    run.Reset();
    // The push is still waiting, yet the stop takes precedence.
    EXPECT_TRUE(comm.WaitBeforePoll(run, std::chrono::milliseconds(20)));
    // With a slot pending the wait takes its other path, which must notice the stop as well.
    comm.SetPendingStatusSlot(3);
    EXPECT_TRUE(comm.WaitBeforePoll(run, std::chrono::milliseconds(20)));
}
