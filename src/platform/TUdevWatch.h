#pragma once

#include "platform/TWakeEvent.h"

#include <cstdint>
#include <string>
#include <vector>

struct udev;
struct udev_monitor;

namespace platform {

// A device node that came or went, with the ids of the USB device it belongs to (0 when unknown,
// as on many removals).
struct TNodeEvent {
    bool added = false;
    std::string subsystem;
    std::string node;
    uint16_t vendor = 0;
    uint16_t product = 0;
};

// Nodes of some subsystems coming and going, as udev announces them; or, for tests, the lines of
// a feed (a FIFO): "add <subsystem> <node> <vendor hex> <product hex>" or "remove <subsystem>
// <node>". Next waits for one; Cancel ends a wait for good, from any thread.
class TUdevWatch
{
public:
    TUdevWatch() = default;
    ~TUdevWatch();
    TUdevWatch(const TUdevWatch&) = delete;
    TUdevWatch& operator=(const TUdevWatch&) = delete;

    bool Open(const std::vector<std::string>& subsystems);
    bool OpenTestFeed(const std::string& path);
    // False once cancelled or when the watch failed.
    bool Next(TNodeEvent* event);
    void Cancel() { m_cancel.Signal(); }

private:
    bool ReceiveUdev(TNodeEvent* event);
    bool ReceiveFeedLine(TNodeEvent* event);

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    int m_feed = -1;
    std::string m_pending;
    TWakeEvent m_cancel;
};

// One feed line as an event; false for a line of another form.
bool ParseNodeEventLine(const std::string& line, TNodeEvent* event);

} // namespace platform
