#pragma once

#include "platform/TUdevWatch.h"

#include <functional>
#include <thread>

namespace devicehub {

// The pen's HID node and the dongle's tty as udev announces them (TAVELO_TEST_NODE_EVENTS names a
// FIFO of test events in its place). When the node a transport holds goes, its devices are
// dropped with removal events and the transport is closed; when a pen's node comes, `arrived`
// runs (a rescan with events, which opens it and announces the pen).
class TPenNodeWatch
{
public:
    explicit TPenNodeWatch(std::function<void()> arrived);
    ~TPenNodeWatch();
    TPenNodeWatch(const TPenNodeWatch&) = delete;
    TPenNodeWatch& operator=(const TPenNodeWatch&) = delete;

    // False when there is nothing to watch (no udev); devicehub then finds pens by rescans only.
    bool Start();
    void Stop();
    // One event as the watch thread handles it.
    void Handle(const platform::TNodeEvent& event);
    // Drops, as a removal would, every transport that found its node dead by itself (no removal
    // event comes without udev). Not from a transport's reader thread.
    static void DropLost();

private:
    void Run();

    const std::function<void()> m_arrived;
    platform::TUdevWatch m_watch;
    std::thread m_thread;
};

} // namespace devicehub
