/*
 * Checks that a message loop, once opened, turns a close posted from another thread and the
 * signals TERM and INT into events returned by Wait.
 */
#include "platform/TMessageLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <unistd.h>

using platform::TMessageLoop;

TEST(TMessageLoop, ClosePostedFromAnotherThreadEndsTheWait)
{
    TMessageLoop loop;
    ASSERT_TRUE(loop.Open());
    std::thread poster([&loop] { loop.PostClose(); });
    int signalNumber = -1;
    EXPECT_EQ(loop.Wait(&signalNumber), TMessageLoop::EEvent::Close);
    EXPECT_EQ(signalNumber, 0);
    poster.join();
}

TEST(TMessageLoop, TermAndIntArriveAsEventsNotAsDeath)
{
    TMessageLoop loop;
    ASSERT_TRUE(loop.Open());
    // Open must come before kill, or the signal's default action would end the test process.
    for (int sent : {SIGTERM, SIGINT}) {
        kill(getpid(), sent);
        int signalNumber = 0;
        EXPECT_EQ(loop.Wait(&signalNumber), TMessageLoop::EEvent::Signal);
        EXPECT_EQ(signalNumber, sent);
    }
    loop.StopMountWatch();
    loop.PostClose();
    int signalNumber = 0;
    EXPECT_EQ(loop.Wait(&signalNumber), TMessageLoop::EEvent::Close);
    loop.Close();
    // After Close, Wait reports failure instead of blocking.
    EXPECT_EQ(loop.Wait(&signalNumber), TMessageLoop::EEvent::Failed);
}
