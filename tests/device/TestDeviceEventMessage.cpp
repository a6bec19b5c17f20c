/*
 * Takes a device event to its wire form and back: Encode fills a TZAVIpcZmqMessageData, WireBytes
 * flattens it, Parse rebuilds a message from those bytes and Decode reads the event out again. One
 * test pins absolute byte offsets, so a layout change made alike in both directions still fails.
 * The others cover the round trip, a negative id with no data, and a message that Decode refuses.
 */
#include "device/ipc/IpcLink.h"
#include "device/ipc/TDeviceEventMessage.h"
#include "device/ipc/TZAVIpcZmqMessageData.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ipc::TDeviceEventMessage;

// The event's head starts here: 4 bytes of id, 1 of drive letter and 13 of serial, so 18 bytes up
// to offset 162.
constexpr std::size_t kInlineOnWire = 144;
// The variable data starts here with its own 4-byte length, least significant byte first.
constexpr std::size_t kPayloadOnWire = 212;

TDeviceEventMessage CodeEvent()
{
    TDeviceEventMessage event;
    event.eventId = 2;
    event.driveLetter = 'E';
    // The serial fills its field completely and has no terminating zero, so readers must pass the
    // length.
    std::memcpy(event.serial, "ZAV0123456789", ipc::kSerialLength);
    event.data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    return event;
}

} // namespace

// The bytes on the wire are what the other end's older readers and the Python rigs expect.
TEST(TDeviceEventMessage, EncodesTopicHeadAndDataAtTheirWireOffsets)
{
    TDeviceEventMessage event = CodeEvent();
    // Four different bytes make the byte order visible: 0x01020304 must go out as 04 03 02 01.
    event.eventId = 0x01020304;
    TZAVIpcZmqMessageData message;
    ASSERT_TRUE(event.Encode(&message));
    EXPECT_EQ(message.IpcName(), ipc::kDeviceEventTopic);
    const std::vector<std::uint8_t> wire = message.WireBytes();
    // 212 + 4 + 7 gives 223 bytes in all.
    ASSERT_EQ(wire.size(), kPayloadOnWire + 4 + 7);
    const std::vector<std::uint8_t> head(wire.begin() + kInlineOnWire, wire.begin() + kInlineOnWire + 18);
    const std::vector<std::uint8_t> expected = {0x04, 0x03, 0x02, 0x01, 'E', 'Z', 'A', 'V', '0',
                                                '1',  '2',  '3',  '4',  '5', '6', '7', '8', '9'};
    EXPECT_EQ(head, expected);
    EXPECT_EQ(wire[kInlineOnWire + 18], 0) << "nothing after the serial";
    const std::vector<std::uint8_t> param(wire.begin() + kPayloadOnWire, wire.end());
    EXPECT_EQ(param, (std::vector<std::uint8_t>{7, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(TDeviceEventMessage, DecodesWhatWasEncoded)
{
    const TDeviceEventMessage sent = CodeEvent();
    TZAVIpcZmqMessageData message;
    ASSERT_TRUE(sent.Encode(&message));
    TZAVIpcZmqMessageData received;
    const std::vector<std::uint8_t> wire = message.WireBytes();
    ASSERT_EQ(received.Parse(wire.data(), wire.size()), 0);
    TDeviceEventMessage event;
    ASSERT_TRUE(TDeviceEventMessage::Decode(received, &event));
    EXPECT_EQ(event.eventId, 2);
    EXPECT_EQ(event.driveLetter, 'E');
    EXPECT_EQ(std::string(event.serial, ipc::kSerialLength), "ZAV0123456789");
    EXPECT_EQ(event.data, sent.data);
}

TEST(TDeviceEventMessage, NegativeIdsAndEmptyDataSurvive)
{
    TDeviceEventMessage sent;
    sent.eventId = -5;
    TZAVIpcZmqMessageData message;
    ASSERT_TRUE(sent.Encode(&message));
    // Starts from a filled event, so zeros and empty data afterwards prove that Decode overwrote
    // the old values.
    TDeviceEventMessage event = CodeEvent();
    ASSERT_TRUE(TDeviceEventMessage::Decode(message, &event));
    EXPECT_EQ(event.eventId, -5);
    EXPECT_EQ(event.driveLetter, 0);
    EXPECT_EQ(std::string(event.serial, ipc::kSerialLength), std::string(ipc::kSerialLength, '\0'));
    EXPECT_TRUE(event.data.empty());
}

TEST(TDeviceEventMessage, AMessageWithoutDataIsNoEvent)
{
    TZAVIpcZmqMessageData message;
    message.SetIpcName(ipc::kDeviceEventTopic);
    TDeviceEventMessage event = CodeEvent();
    EXPECT_FALSE(TDeviceEventMessage::Decode(message, &event));
    EXPECT_EQ(event.eventId, 2) << "unchanged";
    EXPECT_EQ(event.data.size(), 7u);
}
