// A bounded random-input run of the packet decoder, the link and the device-information parser,
// built with AddressSanitizer and UndefinedBehaviorSanitizer: random bytes, mutated valid packets
// and random chunk splits must never read or write out of bounds, and the link must keep working.
#include "devicehub/transport/PacketDump.h"
#include "devicehub/transport/SlpPacket.h"
#include "devicehub/transport/TSlpLink.h"
#include "devicehub/transport/TSlpReceiver.h"
#include "devicehub/transport/TZAVDeviceSLPComm.h"
#include "devicehub/transport/ZavDeviceInfo.h"
#include "tests/support/TFakeClock.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

using namespace devicehub;
using TBytes = std::vector<uint8_t>;

namespace {

// The first two tests run this many rounds; the receiver test runs ten times as many because a
// round there is a single byte.
constexpr int kRounds = 20000;

// Valid packets of every type, then bytes flipped, dropped, doubled or escapes sprinkled in.
TBytes MutatedStream(std::mt19937& random)
{
    static const uint8_t kTypes[] = {kSlpData, kSlpPushed, kSlpAck, kSlpNak, kSlpReset, kSlpTick, 0x00};
    TBytes stream;
    const int packets = static_cast<int>(random() % 6);
    for (int p = 0; p < packets; ++p) {
        TBytes message(random() % 300);
        // At least a quarter of the bytes are escapes, to exercise how an escape inside a payload
        // is packed and read back.
        for (uint8_t& byte : message)
            byte = random() % 4 == 0 ? kSlpEscape : static_cast<uint8_t>(random());
        const uint8_t type = kTypes[random() % sizeof(kTypes)];
        for (const TBytes& packet : SlpSplitMessage(type, message.data(), message.size()))
            stream.insert(stream.end(), packet.begin(), packet.end());
    }
    const int mutations = static_cast<int>(random() % 8);
    // An erase can empty the stream, and the check keeps random() % stream.size() from dividing by
    // zero.
    for (int m = 0; m < mutations && !stream.empty(); ++m) {
        const std::size_t at = random() % stream.size();
        switch (random() % 4) {
        case 0:
            stream[at] = static_cast<uint8_t>(random());
            break;
        case 1:
            stream.erase(stream.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 2:
            stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(at), kSlpEscape);
            break;
        default:
            stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(at), stream[at]);
            break;
        }
    }
    if (random() % 5 == 0) {
        TBytes noise(random() % 700);
        for (uint8_t& byte : noise)
            byte = static_cast<uint8_t>(random());
        stream.insert(stream.end(), noise.begin(), noise.end());
    }
    return stream;
}

} // namespace

TEST(SlpFuzz, RandomStreamsThroughTheLink)
{
    SetPacketDumpOutput(nullptr);
    std::mt19937 random(20261227);
    TFakeClock clock;
    TSlpLink link(clock);
    std::size_t written = 0;
    link.SlpOpen([&written](const uint8_t*, std::size_t length) { written += length; }, 200, false);
    for (int round = 0; round < kRounds; ++round) {
        const TBytes stream = MutatedStream(random);
        for (std::size_t offset = 0; offset < stream.size();) {
            // A chunk can have up to 600 bytes, but SlpOnBytes ignores one over 512 as a whole.
            // The offset moves on regardless, so the link then sees a gap in the stream.
            const std::size_t chunk = std::min<std::size_t>(1 + random() % 600, stream.size() - offset);
            link.SlpOnBytes(stream.data() + offset, chunk);
            offset += chunk;
        }
        // With 1 to 2048 bytes the buffer can be smaller than the waiting message, so the overlong
        // take runs too. Any result is acceptable here, and the timeout of 0 avoids a wait.
        TBytes message(1 + random() % 2048);
        std::size_t size = message.size();
        link.SlpWaitMessage(static_cast<int>(random() % 2), message.data(), &size, 0);
        // True at round 0 and at each 997th round after it, 21 times in all; 2000 ms is the step
        // at which the alive count falls.
        if (round % 997 == 0)
            clock.Advance(std::chrono::milliseconds(2000));
    }
    // Still a working link: a clean reply arrives whole.
    link.SlpResetReceiver();
    // The payload contains 5C, so the comparison below covers an escape byte, and it would also
    // show bytes left over from the random rounds.
    const TBytes reply = {0x06, 0x00, 0x06, 0x00, 0x5C, 0x01};
    for (const TBytes& packet : SlpSplitMessage(kSlpData, reply.data(), reply.size()))
        link.SlpOnBytes(packet.data(), packet.size());
    TBytes message(64);
    std::size_t size = message.size();
    ASSERT_EQ(link.SlpWaitMessage(TSlpLink::kReplies, message.data(), &size, 0), 0);
    EXPECT_EQ(TBytes(message.begin(), message.begin() + size), reply);
    EXPECT_GT(written, 0u);
}

TEST(SlpFuzz, RandomDeviceInformationReplies)
{
    std::mt19937 random(776);
    for (int round = 0; round < kRounds; ++round) {
        const std::size_t length = random() % 2048;
        TBytes reply(length);
        for (uint8_t& byte : reply)
            byte = random() % 3 == 0 ? 0 : static_cast<uint8_t>(random());
        // Plausible descriptors half of the time, so that items are actually copied.
        for (std::size_t d = 4; random() % 2 == 0 && d + 4 <= std::min<std::size_t>(length, 48); d += 4) {
            // The offset can reach length + 7, past the end of the reply, and the item length 699,
            // more than the 512 bytes up to version[511]. The loop condition draws again before
            // each descriptor, so long enough replies get a first one about half of the time and a
            // second one about a quarter.
            const auto offset = static_cast<uint16_t>(random() % (length + 8));
            const auto itemLength = static_cast<uint16_t>(random() % 700);
            std::memcpy(&reply[d], &offset, 2);
            std::memcpy(&reply[d + 2], &itemLength, 2);
        }
        ZavDeviceInfo info;
        ParseDeviceInfo(reply.data(), reply.size(), &info);
        // These bytes must stay zero whatever the reply says, or reading the fields as C strings
        // could run past their end.
        ASSERT_EQ(info.serial[31], 0);
        ASSERT_EQ(info.version[511], 0);
    }
}

TEST(SlpFuzz, RandomChunksIntoTheReceiver)
{
    std::mt19937 random(4109);
    TSlpReceiver receiver;
    std::size_t packets = 0;
    for (int round = 0; round < kRounds * 10; ++round) {
        const uint8_t byte = random() % 3 == 0 ? kSlpEscape : static_cast<uint8_t>(random());
        if (receiver.Feed(byte)) {
            ++packets;
            // The length byte counts the checksum as well, so it is at least 1 even for a packet
            // without payload.
            ASSERT_LE(receiver.Packet().payloadSize, 253u);
            ASSERT_NE(receiver.Packet().length, 0);
        }
    }
    // Without a single packet, the checks inside the loop would not have run at all.
    EXPECT_GT(packets, 0u);
}
