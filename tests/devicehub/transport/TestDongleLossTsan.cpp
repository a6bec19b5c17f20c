// The dongle transport against the pen stand-in on a pseudo-terminal, under ThreadSanitizer: the
// stand-in pulls its port while another thread keeps exchanging; the reader finds the hang-up and
// calls the lost hook, the transport is abandoned and closed while still held, and the port that
// comes back under the same name opens as a new transport.
#include "devicehub/transport/TProcessTransport.h"
#include "devicehub/transport/TZAVDeviceZigbeeComm.h"
#include "tests/devicehub/transport/TFakePenProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

using namespace devicehub;

namespace {

const uint8_t kPollStart[4] = {0x04, 0x00, 0x01, 0x00};

std::string LinkPath()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/ttyUSB-" + std::to_string(getpid());
}

// Waits for the condition, looking every 10 ms, at most 10 s.
template <typename TCondition> bool Within10s(TCondition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

TEST(DongleLoss, HungUpPortIsLostLetGoAndOpenedAgain)
{
    const std::string link = LinkPath();
    TFakePenProcess pen({"--pty", "--link", link, "--tick-ms", "100"});
    std::string path;
    ASSERT_TRUE(pen.Start(&path));
    ASSERT_EQ(path, link);
    setenv("TAVELO_TEST_DONGLE_TTY", link.c_str(), 1);
    std::mutex mutex;
    std::condition_variable changed;
    int lost = 0;
    SetTransportLostHook([&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++lost;
        changed.notify_all();
    });

    TProcessTransport& process = DongleProcessTransport();
    TZAVDeviceSLPComm* first = process.Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(process.Node(), link);
    ASSERT_TRUE(Within10s([first] { return first->Link().AliveCount() > 0; }));
    std::string list;
    ASSERT_EQ(ReadDongleSerial(&list), 1);

    // A poll on another thread, as a device's poll thread keeps exchanging.
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread poller([&] {
        while (!stop) {
            uint8_t reply[20];
            int length = 0;
            if (!first->Exchange(sizeof kPollStart, kPollStart, &length, reply, sizeof reply))
                ++failures;
        }
    });
    ASSERT_TRUE(pen.Command("unplug"));
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return lost > 0; }));
    }
    EXPECT_TRUE(process.Lost());
    process.Abandon();
    process.Close(true); // still held by the poll
    EXPECT_TRUE(process.Node().empty());
    EXPECT_TRUE(Within10s([&] { return failures.load() >= 3; })) << "exchanges on the dead port fail at once";
    stop = true;
    poller.join();

    ASSERT_TRUE(pen.Command("plug"));
    TZAVDeviceSLPComm* second = process.Get();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(process.Lost());
    ASSERT_TRUE(Within10s([second] { return second->Link().AliveCount() > 0; }));
    list.clear();
    EXPECT_EQ(ReadDongleSerial(&list), 1);
    SetTransportLostHook(nullptr);
    process.Close();
    EXPECT_TRUE(pen.Quit());
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(lost, 1);
}
