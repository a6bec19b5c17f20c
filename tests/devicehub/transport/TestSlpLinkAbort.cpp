// The packet link's abort across threads, on the real clock and under ThreadSanitizer: a sender
// in its pause, a sender waiting for an acknowledgement and readers waiting for messages all end
// when the link is aborted from another thread.
#include "devicehub/transport/TSlpLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace devicehub;

namespace {

constexpr int kLongMs = 60000;

} // namespace

TEST(SlpLinkAbort, EndsEveryWaitOfOtherThreads)
{
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "pause before data" : "no pause");
        TSlpLink link(platform::SystemClock());
        std::atomic<int> written{0};
        // The dongle's acknowledgement time: a pause already begun runs out, then nothing goes out.
        ASSERT_EQ(link.SlpOpen([&written](const uint8_t*, std::size_t) { ++written; }, 800, pause), 0);
        const auto started = std::chrono::steady_clock::now();
        std::atomic<int> ended{0};
        int sent = -1, reply = -1;
        bool pushed = true;
        std::vector<std::thread> waiters;
        waiters.emplace_back([&] {
            const uint8_t frame[4] = {0x04, 0x00, 0x06, 0x00};
            sent = link.SlpSend(frame, sizeof frame);
            ++ended;
        });
        waiters.emplace_back([&] {
            uint8_t buffer[64];
            std::size_t size = sizeof buffer;
            reply = link.SlpWaitMessage(TSlpLink::kReplies, buffer, &size, kLongMs);
            ++ended;
        });
        waiters.emplace_back([&] {
            pushed = link.WaitPushed(std::chrono::milliseconds(kLongMs));
            ++ended;
        });
        link.SlpAbort();
        for (std::thread& waiter : waiters)
            waiter.join();
        EXPECT_EQ(ended.load(), 3);
        EXPECT_EQ(sent, 0);
        EXPECT_EQ(reply, 3);
        EXPECT_FALSE(pushed);
        EXPECT_LE(written.load(), 1) << "at most the packet that was on its way";
        // Far below the waits' own limits: the abort ended them, not their time-outs.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kLongMs / 4));
        link.SlpClose();
    }
}
