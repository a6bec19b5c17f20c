// The status poll over a fake transport: debounce of status reports, code events, malformed
// replies, and the poll thread's start and stop commands.
#include "devicehub/TDevice.h"
#include "devicehub/transport/TZAVDeviceComm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using devicehub::TDevice;
using devicehub::TZAVDeviceComm;
using Bytes = std::vector<std::uint8_t>;

// A status reply: length field, command 02 00, then the payload.
Bytes StatusReply(const Bytes& payload, int lengthField = -1)
{
    // The length counts the four header bytes, so three payload bytes give 07 00 02 00 and the
    // payload. An explicit lengthField lets the header disagree with the bytes that follow.
    const int length = lengthField >= 0 ? lengthField : static_cast<int>(payload.size()) + 4;
    Bytes reply = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), 0x02, 0x00};
    reply.insert(reply.end(), payload.begin(), payload.end());
    return reply;
}

const Bytes kFailed = {}; // the exchange fails

// Answers status polls from a script and the poll commands with "accepted". The poll-stop command
// can be held back until the test lets it through.
class FakeTransport : public TZAVDeviceComm
{
public:
    // Keeps every frame for later checks. The latest one also decides how the next Receive
    // answers.
    bool Send(int length, const std::uint8_t* frame) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.emplace_back(frame, frame + length);
        m_last = m_frames.back();
        return true;
    }

    // Byte 2 of the last frame is the command and byte 3 its subcommand. Command 01 is accepted;
    // anything else takes the next scripted reply.
    bool Receive(int* length, std::uint8_t* reply, int capacity) override
    {
        Bytes answer;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Only the stop command 01 01 can be held. The wait gives up the mutex, so the test
            // can still call Frames and HoldStop meanwhile.
            if (m_last[2] == 0x01 && m_last[3] == 0x01)
                m_changed.wait(lock, [this] { return !m_holdStop; });
            // Five bytes in all: the length, the command with its subcommand echoed, and a zero
            // for acceptance.
            if (m_last[2] == 0x01)
                answer = {0x05, 0x00, 0x01, m_last[3], 0x00};
            else if (!m_script.empty()) {
                answer = m_script.front();
                m_script.pop_front();
            } else {
                // A poll thread goes on polling after the script has run out; an idle status keeps
                // it going without raising further events.
                answer = StatusReply({0, 0, 0});
            }
        }
        // An empty script entry stands for a failed exchange, which is how kFailed works.
        if (answer.empty())
            return false;
        // The copy stops at the caller's capacity, while the reported length is that of the whole
        // answer.
        std::memcpy(reply, answer.data(), std::min<std::size_t>(answer.size(), static_cast<std::size_t>(capacity)));
        *length = static_cast<int>(answer.size());
        return true;
    }

    // Takes no lock, so it has to be called before a poll thread uses the transport.
    void Script(std::deque<Bytes> replies) { m_script = std::move(replies); }
    void HoldStop(bool hold)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_holdStop = hold;
        }
        m_changed.notify_all();
    }
    // Returns a copy made under the lock, because the poll thread may be adding frames at the same
    // time.
    std::vector<Bytes> Frames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Bytes> m_script;
    std::vector<Bytes> m_frames;
    // Four bytes from the start, so Receive can look at bytes 2 and 3 even before a first Send.
    Bytes m_last = {0, 0, 0, 0};
    bool m_holdStop = false;
};

// One call of the event sink, with the number of the poll that raised it, counted from 1.
struct Event {
    int poll;
    std::int32_t id;
    Bytes data;
    bool operator==(const Event& other) const { return poll == other.poll && id == other.id && data == other.data; }
};

std::ostream& operator<<(std::ostream& out, const Event& event)
{
    out << "{poll " << event.poll << ", event " << event.id << ",";
    for (std::uint8_t b : event.data)
        out << " " << static_cast<int>(b);
    return out << "}";
}

// Replies and results run in parallel, one result per poll. Events lists everything the sink must
// receive, in order.
struct PollCase {
    const char* name;
    std::vector<Bytes> replies;
    std::vector<int> results;
    std::vector<Event> events;
    std::string serial = "ZAV0123456789";
};

void PrintTo(const PollCase& c, std::ostream* out)
{
    *out << c.name;
}

const Bytes kCode = {1, 2, 3, 4, 5, 6, 7};

// Appends the code to a status payload; three status bytes and seven code bytes make the ten that
// a code event needs.
Bytes WithCode(Bytes status, const Bytes& code)
{
    status.insert(status.end(), code.begin(), code.end());
    return status;
}

// Status bytes 0, 1 and 2 raise events 3, 4 and 5, and a code raises event 2. Results are 0 for a
// usable reply, 1 for a failed exchange and 2 for a malformed one. A lone report of 1 is held for
// two more replies: sent in poll 1, it comes out as 1 in poll 3. A second 1 on the same slot
// before that comes out as 3 at once.
std::vector<PollCase> PollCases()
{
    // The malformed cases turn on the length field. A field of 21 means 17 payload bytes, one
    // above the limit, and 3 is less than the header itself. A field of 5 over three status bytes
    // declares a single payload byte, so only the first slot counts.
    const Bytes idle = StatusReply({0, 0, 0});
    return {
        {"report 2 passes at once", {StatusReply({2, 0, 0})}, {0}, {{1, 3, {2}}}},
        {"report 1 becomes 1 on the second poll after it",
         {StatusReply({1, 0, 0}), idle, idle, idle},
         {0, 0, 0, 0},
         {{3, 3, {1}}}},
        {"report 1 twice gives 3",
         {StatusReply({0, 1, 0}), StatusReply({0, 1, 0}), idle, idle},
         {0, 0, 0, 0},
         {{2, 4, {3}}}},
        {"a second report within two polls gives 3",
         {StatusReply({0, 0, 1}), idle, StatusReply({0, 0, 1}), idle},
         {0, 0, 0, 0},
         {{3, 5, {3}}}},
        {"report 1 on another slot replaces the pending one",
         {StatusReply({1, 0, 0}), StatusReply({0, 1, 0}), idle, idle},
         {0, 0, 0, 0},
         {{4, 4, {1}}}},
        {"a failed exchange keeps the pending slot counting only on replies",
         {StatusReply({1, 0, 0}), kFailed, idle, idle},
         {0, 1, 0, 0},
         {{4, 3, {1}}}},
        {"a code with ten payload bytes", {StatusReply(WithCode({0, 0, 0}, kCode))}, {0}, {{1, 2, kCode}}},
        {"status and code in one reply", {StatusReply(WithCode({2, 0, 0}, kCode))}, {0}, {{1, 3, {2}}, {1, 2, kCode}}},
        {"an all-zero code raises status events only",
         {StatusReply(WithCode({0, 2, 0}, Bytes(7, 0)))},
         {0},
         {{1, 4, {2}}}},
        {"a code needs exactly ten payload bytes",
         {StatusReply(WithCode({0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}))},
         {0},
         {}},
        {"only the status bytes the payload holds count",
         {StatusReply({0, 2}), StatusReply({2, 0, 2}, 5)},
         {0, 0},
         {{1, 4, {2}}, {2, 3, {2}}}},
        {"an empty reply is no status", {StatusReply({})}, {0}, {}},
        {"a payload above 16 bytes is refused", {StatusReply(Bytes(16, 2), 21)}, {2}, {}},
        {"a length field below 4 is refused", {StatusReply({2, 2, 2}, 3)}, {2}, {}},
        {"a serial of 12 characters raises nothing",
         {StatusReply(WithCode({2, 2, 2}, kCode))},
         {0},
         {},
         "ZAV012345678"},
    };
}

class StatusPoll : public testing::TestWithParam<PollCase>
{
};

} // namespace

// Calls PollStatus directly on the test's own thread, so each event can be assigned to exactly one
// poll.
TEST_P(StatusPoll, Table)
{
    const PollCase& c = GetParam();
    FakeTransport transport;
    std::deque<Bytes> script(c.replies.begin(), c.replies.end());
    transport.Script(script);
    std::vector<Event> events;
    int poll = 0;
    // Captures by reference, so an event is stamped with the value poll has at the time of the
    // call.
    const TDevice::TEventSink sink = [&](std::int32_t id, const void* data, std::uint32_t length, const char* serial,
                                         char letter) {
        EXPECT_EQ(std::string(serial), c.serial);
        EXPECT_EQ(letter, 'E');
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        events.push_back({poll, id, Bytes(bytes, bytes + length)});
    };
    std::vector<int> results;
    // Uses the outer variable rather than one of its own, because the sink reads it.
    for (poll = 1; poll <= static_cast<int>(c.replies.size()); ++poll)
        results.push_back(TDevice::PollStatus(transport, c.serial, 'E', sink));
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(events, c.events);
    // Failed and malformed replies must not lead to any other command; the number of frames is not
    // checked here.
    for (const Bytes& frame : transport.Frames())
        EXPECT_EQ(frame, Bytes({0x04, 0x00, 0x02, 0x00}));
}

INSTANTIATE_TEST_SUITE_P(Replies, StatusPoll, testing::ValuesIn(PollCases()),
                         [](const testing::TestParamInfo<PollCase>& info) {
                             // Test names may only hold letters, digits and underscores, so
                             // "report 2 passes at once" becomes report_2_passes_at_once. Case
                             // names must still differ after this replacement. The cast is needed
                             // because isalnum is undefined for negative char values.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(DevicePoll, StartCommandFirstStopCommandLast)
{
    // Declared before the device and therefore destroyed after it, since the device's poll thread
    // works on this object.
    FakeTransport transport;
    std::mutex mutex;
    std::condition_variable codeSeen;
    bool seen = false;
    transport.Script({StatusReply(WithCode({0, 0, 0}, kCode))});
    // The sink runs on the poll thread, hence the mutex. Once set, seen stays true whatever events
    // follow.
    TDevice device("ZAV0123456789", 'E', &transport,
                   [&](std::int32_t id, const void*, std::uint32_t, const char*, char) {
                       std::lock_guard<std::mutex> lock(mutex);
                       seen = seen || id == 2;
                       codeSeen.notify_all();
                   });
    EXPECT_EQ(device.StartPoll(), 0);
    // A poll that is already running is reported as 1 and not started again.
    EXPECT_EQ(device.StartPoll(), 1);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(codeSeen.wait_for(lock, std::chrono::seconds(5), [&] { return seen; }));
    }
    // Waiting without a practical limit means the poll thread is done, so the frames read next are
    // final.
    EXPECT_EQ(device.StopPoll(std::chrono::milliseconds::max()), 0);
    const std::vector<Bytes> frames = transport.Frames();
    // At least the start command, one status poll and the stop command.
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames.front(), Bytes({0x04, 0x00, 0x01, 0x00}));
    EXPECT_EQ(frames.back(), Bytes({0x04, 0x00, 0x01, 0x01}));
    for (std::size_t i = 1; i + 1 < frames.size(); ++i)
        EXPECT_EQ(frames[i], Bytes({0x04, 0x00, 0x02, 0x00}));
}

// What the device's owner asks of the transport once StartPoll returned (the device information
// a client reads before it shows the pen) goes out after the poll-start command, however late the
// poll thread runs.
TEST(DevicePoll, ExchangeAfterStartPollFollowsTheStartCommand)
{
    const std::uint8_t info[4] = {0x04, 0x00, 0x06, 0x00};
    // The order depends on how the threads are scheduled, so a single round could pass by luck.
    for (int round = 0; round < 20; ++round) {
        FakeTransport transport;
        TDevice device("ZAV0123456789", 'E', &transport,
                       [](std::int32_t, const void*, std::uint32_t, const char*, char) {});
        ASSERT_EQ(device.StartPoll(), 0);
        std::uint8_t reply[20];
        int length = 0;
        // The fake answers this command with an idle status, so the reply is ignored; only the
        // place of the frame in the sequence matters.
        transport.Exchange(sizeof(info), info, &length, reply, sizeof(reply));
        EXPECT_EQ(device.StopPoll(std::chrono::milliseconds::max()), 0);
        const std::vector<Bytes> frames = transport.Frames();
        // Start, information and stop; a status poll in between is possible but not required.
        ASSERT_GE(frames.size(), 3u);
        EXPECT_EQ(frames[0], Bytes({0x04, 0x00, 0x01, 0x00})) << "round " << round;
        EXPECT_EQ(std::count(frames.begin(), frames.end(), Bytes(info, info + 4)), 1) << "round " << round;
    }
}

// Another exchange holding the transport delays StartPoll by the stop wait at most; the start
// command follows that exchange.
TEST(DevicePoll, StartPollOnABusyTransportReturns)
{
    FakeTransport transport;
    transport.HoldStop(true);
    // The stop command is used to keep the transport busy because it is the only one the fake can
    // hold back.
    const std::uint8_t stop[4] = {0x04, 0x00, 0x01, 0x01};
    std::thread busy([&] {
        std::uint8_t reply[20];
        int length = 0;
        transport.Exchange(sizeof(stop), stop, &length, reply, sizeof(reply));
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until the other thread's frame is out. Without this StartPoll might get the transport
    // first and nothing would be tested.
    while (transport.Frames().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(transport.Frames().size(), 1u);
    TDevice device("ZAV0123456789", 'E', &transport,
                   [](std::int32_t, const void*, std::uint32_t, const char*, char) {});
    // Success is reported although the start command has not been sent yet.
    EXPECT_EQ(device.StartPoll(), 0);
    EXPECT_EQ(transport.Frames().size(), 1u); // still held: nothing else went out
    transport.HoldStop(false);
    busy.join();
    EXPECT_EQ(device.StopPoll(std::chrono::milliseconds::max()), 0);
    const std::vector<Bytes> frames = transport.Frames();
    // The held stop command comes first, then the device's start command, and its own stop command
    // at the end.
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[1], Bytes({0x04, 0x00, 0x01, 0x00}));
}

TEST(DevicePoll, SlowStopCommandDoesNotHoldTheCallerAndKeepsTheTransport)
{
    FakeTransport transport;
    transport.HoldStop(true);
    TDevice device("ZAV0123456789", 'E', &transport,
                   [](std::int32_t, const void*, std::uint32_t, const char*, char) {});
    ASSERT_EQ(device.StartPoll(), 0);
    // The answer to the stop command is held for longer than the 20 ms allowed, so Retire gives up
    // waiting and returns false.
    EXPECT_FALSE(device.Retire(std::chrono::milliseconds(20)));
    // A retired device no longer hands out its transport, even while its own thread is still using
    // it.
    EXPECT_EQ(device.Transport(), nullptr);
    // Reap does not wait: it is false while the poll thread is still in the stop exchange, so the
    // owner has to keep the device and ask again.
    EXPECT_FALSE(device.Reap());
    EXPECT_EQ(device.StartPoll(), 0); // retired: no new poll
    transport.HoldStop(false);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!device.Reap() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Asking again after the thread has ended gives true once more.
    EXPECT_TRUE(device.Reap());
    // Neither the refused StartPoll nor a further status poll came after the stop command.
    EXPECT_EQ(transport.Frames().back(), Bytes({0x04, 0x00, 0x01, 0x01}));
}

// Without a transport there is no thread: StartPoll still returns 0, and Retire has nothing to
// wait for and succeeds at once.
TEST(DevicePoll, DeviceWithoutTransportDoesNotPoll)
{
    TDevice device("ZAV0123456789", 'E', nullptr);
    EXPECT_EQ(device.StartPoll(), 0);
    EXPECT_TRUE(device.Retire());
}
