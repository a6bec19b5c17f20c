// The packet link on a fake clock with an in-process pen: transmissions and their retries,
// received messages on the reply and push channels, acknowledgements, resets and the alive count.
#include "devicehub/transport/PacketDump.h"
#include "devicehub/transport/TSlpLink.h"
#include "tests/devicehub/transport/TScriptedPen.h"
#include "tests/support/TFakeClock.h"

#include <gtest/gtest.h>
#include <optional>

using namespace devicehub;
using TBytes = std::vector<uint8_t>;

namespace {

const TBytes kInfoFrame = {0x04, 0x00, 0x06, 0x00};

TBytes Joined(const std::vector<TBytes>& parts)
{
    TBytes all;
    for (const TBytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The bytes count up from first and wrap after FF, so a lost, doubled or swapped piece changes the
// content. Starting from 50, the byte at index 12 is 5C, the escape.
TBytes Message(std::size_t size, uint8_t first = 0)
{
    TBytes message(size);
    for (std::size_t i = 0; i < size; ++i)
        message[i] = static_cast<uint8_t>(first + i);
    return message;
}

// A link opened with its in-process pen on a clock of their own.
struct TLinkBench {
    explicit TLinkBench(int ackTimeoutMs = 200, bool pause = false)
    {
        // The pen is attached before the link opens, so its answers have a link to go to from the
        // first packet on.
        pen.Attach(link);
        opened = link.SlpOpen(pen.Writer(), ackTimeoutMs, pause);
    }

    // Members are built in this order and destroyed in reverse. The link and the pen are both
    // given the clock, so it must come first.
    TFakeClock clock;
    TSlpLink link{clock};
    TScriptedPen pen{clock};
    int opened = -1;
};

class SlpLinkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetPacketDumpOutput(nullptr);
        ASSERT_EQ(bench.opened, 0);
    }

    // Hands bytes to the link as the read thread would.
    void Receive(const TBytes& bytes) { link.SlpOnBytes(bytes.data(), bytes.size()); }
    // Takes one message without waiting. The vector ends up exactly as long as the message, or
    // empty when the result is not 0, so a zeroed buffer cannot pass for a message.
    int Take(int channel, TBytes* message, std::size_t capacity = 2048)
    {
        message->assign(capacity, 0);
        std::size_t size = capacity;
        const int result = link.SlpWaitMessage(channel, message->data(), &size, 0);
        message->resize(result == 0 ? size : 0);
        return result;
    }
    // Lists only the acknowledgements (A) and refusals (N) the link has written, in order, each
    // with its two sequence bytes; data packets and resets are left out.
    std::vector<std::string> Answers() const
    {
        std::vector<std::string> answers;
        for (const TSlpPacket& p : pen.Written())
            if (p.type == kSlpAck || p.type == kSlpNak)
                answers.push_back(std::string(1, static_cast<char>(p.type)) + " "
                                  + ToHex({p.sequenceHigh, p.sequenceLow}));
        return answers;
    }

    TLinkBench bench;
    TFakeClock& clock = bench.clock;
    TSlpLink& link = bench.link;
    TScriptedPen& pen = bench.pen;
};

} // namespace

TEST_F(SlpLinkTest, TransmitRetriesUntilAcknowledged)
{
    // The last byte is the sum of those after 5C: 41 + 00 + 00 + 01 = 42. The other packets
    // spelled out in hex in these tests follow the same rule, except the one with the bad
    // checksum.
    const TBytes ack = Hex("5C 41 00 00 01 42");
    struct TRow {
        const char* name;
        std::vector<std::optional<TBytes>> answers;
        int result;
        std::size_t writes;
    };
    // Result 0 means acknowledged, 2 given up after five writes, and 3 reset by the pen, which
    // ends the transmission without a resend. An acknowledgement with another sequence number, 3
    // in place of 0, counts as a failed try, and the packet is sent again.
    const TRow rows[] = {
        {"acknowledged at once", {ack}, 0, 1},
        {"silent twice", {std::nullopt, std::nullopt, ack}, 0, 3},
        {"negative five times", std::vector<std::optional<TBytes>>(5, Hex("5C 4E 00 00 01 4F")), 2, 5},
        {"pen resets the link", {Hex("5C 52 00 00 01 53")}, 3, 1},
        {"acknowledgement of another packet", {Hex("5C 41 00 03 01 45"), ack}, 0, 2},
        {"nothing at all", std::vector<std::optional<TBytes>>(5, std::nullopt), 2, 5},
    };
    const TBytes packet = SlpSplitMessage(kSlpData, kInfoFrame.data(), kInfoFrame.size()).at(0);
    for (const TRow& row : rows) {
        TLinkBench each;
        each.pen.ScriptAnswers(row.answers);
        EXPECT_EQ(each.link.SlpTransmit(packet, 200), row.result) << row.name;
        EXPECT_EQ(each.pen.WrittenOfType(kSlpData), row.writes) << row.name;
        // Only silence uses up a wait: two silent answers give two expired waits and three writes,
        // while a negative answer leads to a resend at once.
        EXPECT_EQ(each.clock.ExpiredWaits().size(),
                  static_cast<std::size_t>(std::count(row.answers.begin(), row.answers.end(), std::nullopt)))
            << row.name;
    }
}

// The pen does not send a push twice: one that arrives while a transmission waits for its
// acknowledgement goes to its channel, and so does a reply; neither ends the wait.
TEST_F(SlpLinkTest, PushAndReplyDuringTheWaitReachTheirChannels)
{
    const TBytes code = Hex("0E 00 02 00 00 00 00 01 02 03 04 05 06 07");
    const TBytes reply = Message(3);
    const TBytes ack = Hex("5C 41 00 00 01 42");
    // All three packets arrive as one chunk with the acknowledgement last, so the link has to sort
    // the first two while the transmission is still waiting.
    pen.ScriptAnswers({Joined({SlpSplitMessage(kSlpPushed, code.data(), code.size()).at(0),
                               SlpSplitMessage(kSlpData, reply.data(), reply.size()).at(0), ack})});
    const TBytes packet = SlpSplitMessage(kSlpData, kInfoFrame.data(), kInfoFrame.size()).at(0);
    EXPECT_EQ(link.SlpTransmit(packet, 200), 0);
    EXPECT_EQ(pen.WrittenOfType(kSlpData), 1u) << "no resend";
    EXPECT_TRUE(clock.ExpiredWaits().empty());
    TBytes message;
    EXPECT_EQ(Take(TSlpLink::kPushed, &message), 0);
    EXPECT_EQ(message, code);
    EXPECT_EQ(Take(TSlpLink::kReplies, &message), 0);
    EXPECT_EQ(message, reply);
    EXPECT_EQ(Answers(), std::vector<std::string>({"A 00 00"})) << "the reply was acknowledged";
}

TEST_F(SlpLinkTest, PenResetDuringTransmitEmptiesTheLink)
{
    Receive(SlpSplitMessage(kSlpData, Message(3).data(), 3).at(0));
    const uint64_t generation = link.Generation();
    pen.ScriptAnswers({Hex("5C 52 00 00 01 53")});
    const TBytes packet = SlpSplitMessage(kSlpData, kInfoFrame.data(), kInfoFrame.size()).at(0);
    EXPECT_EQ(link.SlpTransmit(packet, 200), 3);
    TBytes message;
    // The reply received before the reset was complete and could have been taken; the reset has
    // thrown it away.
    EXPECT_EQ(Take(TSlpLink::kReplies, &message), 3);
    EXPECT_NE(link.Generation(), generation);
}

TEST_F(SlpLinkTest, SendCutsMessagesAndPausesBeforeEachDataPacket)
{
    TLinkBench dongle(800, true);
    const TBytes message(300, 0x11);
    // SlpSend returns 1 for success and 0 for failure, unlike SlpTransmit, where 0 is success.
    EXPECT_EQ(dongle.link.SlpSend(message.data(), message.size()), 1);
    std::vector<std::string> sequences;
    for (const TSlpPacket& p : dongle.pen.Written())
        sequences.push_back(ToHex({p.sequenceHigh, p.sequenceLow, p.length}));
    // A packet carries up to 121 message bytes here: 121 + 121 + 58 = 300. The length byte counts
    // the checksum as well, hence 7A (122) and 3B (59). The 80 in the high sequence byte marks
    // that more packets follow.
    EXPECT_EQ(sequences, (std::vector<std::string>{"80 00 7A", "80 01 7A", "00 02 3B"}));
    EXPECT_EQ(dongle.pen.Commands().at(0), message);
    EXPECT_EQ(dongle.clock.Sleeps(), std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(800)));
}

TEST_F(SlpLinkTest, SendFailsWhenAPacketIsNeverAcknowledged)
{
    pen.SetSilent(true);
    EXPECT_EQ(link.SlpSend(kInfoFrame.data(), kInfoFrame.size()), 0);
    EXPECT_EQ(pen.WrittenOfType(kSlpData), 5u);
    // Five tries of 200 ms each, all run out.
    EXPECT_EQ(clock.Now(), std::chrono::milliseconds(1000));
    EXPECT_EQ(link.SlpReset(), 0);
    pen.SetSilent(false);
    EXPECT_EQ(link.SlpReset(), 1);
    // Five from the reset that got no answer and one from the reset that was acknowledged.
    EXPECT_EQ(pen.WrittenOfType(kSlpReset), 6u);
}

TEST_F(SlpLinkTest, MultiPacketReplyIsAcknowledgedAndCompletesAtItsLastPacket)
{
    const TBytes reply = Message(300, 7);
    const auto packets = SlpSplitMessage(kSlpData, reply.data(), reply.size());
    TBytes message;
    Receive(packets[0]);
    Receive(packets[1]);
    // Both packets have been acknowledged, but a message is not handed out while its last packet
    // is still to come.
    EXPECT_EQ(Take(TSlpLink::kReplies, &message), 3);
    Receive(packets[2]);
    EXPECT_EQ(Answers(), (std::vector<std::string>{"A 00 00", "A 00 01", "A 00 02"}));
    EXPECT_EQ(Take(TSlpLink::kReplies, &message), 0);
    EXPECT_EQ(message, reply);
    EXPECT_EQ(Take(TSlpLink::kReplies, &message), 3);
}

TEST_F(SlpLinkTest, RepeatsAndSequenceErrors)
{
    const TBytes reply = Message(200, 1);
    const auto packets = SlpSplitMessage(kSlpData, reply.data(), reply.size());
    const TBytes single = SlpSplitMessage(kSlpData, Message(2).data(), 2).at(0);
    struct TRow {
        const char* name;
        std::vector<TBytes> stream;
        std::vector<std::string> answers;
        std::size_t stored; // bytes in channel 0 once the message is complete (0: not complete)
    };
    // The 200 bytes travel as 121 + 79. A repeated first packet is acknowledged again but stored
    // once, which gives 200 and not 321. A one-packet message sent twice is stored twice, 2 + 2 =
    // 4 bytes, and one take returns both. After a last packet the tracking starts over, so its
    // repeat is refused for not beginning at 0. A packet of another type in between also starts
    // the tracking over, and the half message is lost.
    const TRow rows[] = {
        {"repeat with more to follow is acknowledged, not stored twice",
         {packets[0], packets[0], packets[1]},
         {"A 00 00", "A 00 00", "A 00 01"},
         200},
        {"repeat of a one-packet message counts as new", {single, single}, {"A 00 00", "A 00 00"}, 4},
        {"repeat of the last packet after the message ended",
         {packets[0], packets[1], packets[1]},
         {"A 00 00", "A 00 01", "N 00 01"},
         200},
        {"a message must start at 0", {packets[1]}, {"N 00 01"}, 0},
        {"a packet may not skip",
         {packets[0], SlpBuildPacket(kSlpData, 0x0002, reply.data(), 1, 128, nullptr)},
         {"A 00 00", "N 00 02"},
         0},
        {"bad checksum", {Hex("5C 53 00 00 02 01 00")}, {"N 00 00"}, 0},
        {"another type starts from none",
         {packets[0], Hex("5C 54 00 00 01 55"), packets[1]},
         {"A 00 00", "N 00 01"},
         0},
    };
    for (const TRow& row : rows) {
        TLinkBench each;
        for (const TBytes& chunk : row.stream)
            each.link.SlpOnBytes(chunk.data(), chunk.size());
        std::vector<std::string> answers;
        for (const TSlpPacket& p : each.pen.Written())
            answers.push_back(std::string(1, static_cast<char>(p.type)) + " " + ToHex({p.sequenceHigh, p.sequenceLow}));
        EXPECT_EQ(answers, row.answers) << row.name;
        TBytes message(2048);
        std::size_t size = message.size();
        const int result = each.link.SlpWaitMessage(TSlpLink::kReplies, message.data(), &size, 0);
        EXPECT_EQ(result == 0 ? size : 0, row.stored) << row.name;
    }
}

TEST_F(SlpLinkTest, ResetFromThePenIsAcknowledgedAndRestartsTracking)
{
    const TBytes reply = Message(200, 1);
    const auto packets = SlpSplitMessage(kSlpData, reply.data(), reply.size());
    const uint64_t generation = link.Generation();
    Receive(packets[0]);
    Receive(SlpResetPacket());
    Receive(packets[1]);
    // The second A 00 00 answers the reset, not a data packet. The first part of the message is
    // forgotten with the reset, so packet 1 is refused.
    EXPECT_EQ(Answers(), (std::vector<std::string>{"A 00 00", "A 00 00", "N 00 01"}));
    EXPECT_EQ(ToHex(SlpResetAckPacket()), "5C 41 00 00 01 42");
    EXPECT_NE(link.Generation(), generation);
}

TEST_F(SlpLinkTest, PushedMessagesQueueWithoutAcknowledgement)
{
    const TBytes first = Hex("0E 00 02 00 01 00 00 11 22 33 44 55 66 77");
    const TBytes second = Hex("07 00 02 00 00 02 00");
    Receive(SlpSplitMessage(kSlpPushed, nullptr, 0).at(0));
    TBytes message;
    EXPECT_EQ(Take(TSlpLink::kPushed, &message), 3) << "an empty push changes nothing";
    Receive(Joined({SlpSplitMessage(kSlpPushed, first.data(), first.size()).at(0),
                    SlpSplitMessage(kSlpPushed, second.data(), second.size()).at(0)}));
    EXPECT_TRUE(Answers().empty());
    // Pushes are handed out one per take, unlike replies, which can pile up in their channel.
    // Together the two would be 14 + 7 = 21 bytes and would not fit the 20 given here.
    EXPECT_EQ(Take(TSlpLink::kPushed, &message, 20), 0);
    EXPECT_EQ(message, first);
    EXPECT_EQ(Take(TSlpLink::kPushed, &message, 20), 0);
    EXPECT_EQ(message, second);
    EXPECT_EQ(Take(TSlpLink::kPushed, &message), 3);
}

TEST_F(SlpLinkTest, ChannelsThatWouldOverflowAreEmptied)
{
    for (const uint8_t type : {kSlpData, kSlpPushed}) {
        // One byte more than the 2048 a channel holds. Nothing of it is kept, not even the part
        // that would fit, and the message of exactly 2048 bytes sent afterwards shows that the
        // channel still works.
        const TBytes big = Message(2049);
        for (const TBytes& packet : SlpSplitMessage(type, big.data(), big.size()))
            Receive(packet);
        TBytes message;
        EXPECT_EQ(Take(type == kSlpData ? TSlpLink::kReplies : TSlpLink::kPushed, &message), 3) << type;
        const TBytes fits = Message(2048);
        for (const TBytes& packet : SlpSplitMessage(type, fits.data(), fits.size()))
            Receive(packet);
        EXPECT_EQ(Take(type == kSlpData ? TSlpLink::kReplies : TSlpLink::kPushed, &message), 0) << type;
        EXPECT_EQ(message.size(), 2048u);
    }
}

TEST_F(SlpLinkTest, WaitMessageResults)
{
    const TBytes reply = Message(30);
    Receive(SlpSplitMessage(kSlpData, reply.data(), reply.size()).at(0));
    TBytes small(20);
    std::size_t size = small.size();
    // The 30 bytes do not fit into 20, so the result is 2 and the message is dropped; a caller
    // cannot come back for it with a larger buffer.
    EXPECT_EQ(link.SlpWaitMessage(TSlpLink::kReplies, small.data(), &size, 0), 2);
    size = small.size();
    EXPECT_EQ(link.SlpWaitMessage(TSlpLink::kReplies, small.data(), &size, 5000), 3) << "emptied by the overlong take";
    EXPECT_EQ(clock.ExpiredWaits().back(), std::chrono::milliseconds(5000));
    EXPECT_EQ(link.SlpWaitMessage(TSlpLink::kReplies, nullptr, &size, 0), 5);
    // There are two channels, so 2 is out of range and gives 5, as a null buffer does.
    EXPECT_EQ(link.SlpWaitMessage(2, small.data(), &size, 0), 5);
}

TEST_F(SlpLinkTest, EveryPacketOfAChunkIsHandledAndPartialPacketsWait)
{
    const TBytes reply = Message(150, 0x50);
    const TBytes pushed = Hex("07 00 02 00 02 00 00");
    std::vector<TBytes> parts = SlpSplitMessage(kSlpData, reply.data(), reply.size());
    parts.push_back(Hex("5C 54 00 00 01 55"));
    parts.push_back(SlpSplitMessage(kSlpPushed, pushed.data(), pushed.size()).at(0));
    const TBytes stream = Joined(parts);
    // Tries every position for the first cut and every third one from there for the second, which
    // gives up to three chunks, many of them ending inside a packet. Empty chunks are skipped
    // because the link ignores them.
    for (std::size_t i = 0; i <= stream.size(); ++i) {
        for (std::size_t j = i; j <= stream.size(); j += 3) {
            TLinkBench cut;
            for (const auto& chunk :
                 {TBytes(stream.begin(), stream.begin() + i), TBytes(stream.begin() + i, stream.begin() + j),
                  TBytes(stream.begin() + j, stream.end())})
                if (!chunk.empty())
                    cut.link.SlpOnBytes(chunk.data(), chunk.size());
            ASSERT_EQ(cut.pen.WrittenOfType(kSlpAck), 2u) << i << " " << j;
            TBytes message(2048);
            std::size_t size = message.size();
            ASSERT_EQ(cut.link.SlpWaitMessage(TSlpLink::kReplies, message.data(), &size, 0), 0) << i << " " << j;
            ASSERT_EQ(TBytes(message.begin(), message.begin() + size), reply) << i << " " << j;
            size = message.size();
            ASSERT_EQ(cut.link.SlpWaitMessage(TSlpLink::kPushed, message.data(), &size, 0), 0) << i << " " << j;
            ASSERT_EQ(TBytes(message.begin(), message.begin() + size), pushed) << i << " " << j;
        }
    }
}

TEST_F(SlpLinkTest, ChunkSizesOutsideOneTo512AreIgnored)
{
    const TBytes ack = Hex("5C 41 00 00 01 42");
    EXPECT_EQ(link.SlpOnBytes(ack.data(), 0), 0);
    // The chunk begins with a valid packet, yet it is refused as a whole and the alive count stays
    // 0. The first 512 bytes of the same buffer are accepted.
    TBytes big(513, 0);
    std::copy(ack.begin(), ack.end(), big.begin());
    EXPECT_EQ(link.SlpOnBytes(big.data(), big.size()), 0);
    EXPECT_EQ(link.AliveCount(), 0);
    EXPECT_EQ(link.SlpOnBytes(big.data(), 512), 1);
}

TEST_F(SlpLinkTest, AliveCountFallsEvery2000msAfterThePensLastPacket)
{
    EXPECT_EQ(link.AliveCount(), 0);
    Receive(Hex("5C 54 00 00 01 55"));
    EXPECT_EQ(link.AliveCount(), 3);
    const uint64_t generation = link.Generation();
    // The count falls at 2000, 4000 and 6000 ms. At 3999 one fall has passed, 3 - 1 = 2, and 2001
    // more reach 6000 exactly, which leaves 0.
    clock.Advance(std::chrono::milliseconds(3999));
    EXPECT_EQ(link.AliveCount(), 2);
    clock.Advance(std::chrono::milliseconds(2001));
    EXPECT_EQ(link.AliveCount(), 0);
    EXPECT_NE(link.Generation(), generation) << "the pen fell silent";
    const uint64_t silent = link.Generation();
    clock.Advance(std::chrono::milliseconds(10000));
    EXPECT_EQ(link.AliveCount(), 0);
    // The generation changes when the count reaches 0 and not again while the silence lasts.
    EXPECT_EQ(link.Generation(), silent);
}

TEST_F(SlpLinkTest, OpenAndClose)
{
    TSlpLink other(clock);
    EXPECT_EQ(other.SlpOpen(nullptr, 200, false), 5);
    EXPECT_EQ(clock.RunningTimers(), 2u);
    // Closing is allowed after a failed open. Both links share the clock, so the count of 0 below
    // means that neither has left a timer running.
    other.SlpClose();
    link.SlpClose();
    EXPECT_EQ(clock.RunningTimers(), 0u);
}

TEST_F(SlpLinkTest, AbortEndsEveryWaitAndLaterTransmissionsSendNothing)
{
    // Opened with the pause turned on, since without it the check for no sleeps would prove
    // nothing.
    TLinkBench dongle(800, true);
    dongle.link.SlpAbort();
    EXPECT_TRUE(dongle.link.Aborted());
    EXPECT_EQ(dongle.link.SlpSend(kInfoFrame.data(), kInfoFrame.size()), 0);
    EXPECT_EQ(dongle.link.SlpReset(), 0);
    TBytes message(64);
    std::size_t size = message.size();
    EXPECT_EQ(dongle.link.SlpWaitMessage(TSlpLink::kReplies, message.data(), &size, 5000), 3);
    EXPECT_FALSE(dongle.link.WaitPushed(std::chrono::milliseconds(5000)));
    EXPECT_TRUE(dongle.pen.Written().empty());
    EXPECT_TRUE(dongle.clock.Sleeps().empty()) << "no pause before a packet that is not sent";
    EXPECT_TRUE(dongle.clock.ExpiredWaits().empty()) << "no wait ran out";
    // A message that was already there is still taken.
    TLinkBench hid;
    const TBytes pushed = SlpSplitMessage(kSlpPushed, Message(5).data(), 5).at(0);
    hid.link.SlpOnBytes(pushed.data(), pushed.size());
    // The abort comes once the message is in its channel: it ends waits but does not empty the
    // channels.
    hid.link.SlpAbort();
    size = message.size();
    EXPECT_EQ(hid.link.SlpWaitMessage(TSlpLink::kPushed, message.data(), &size, 5000), 0);
    EXPECT_EQ(size, 5u);
}
