/*
 * Delivers device node events from one of two sources, a udev monitor or a text feed, through the
 * same Next loop. Open or OpenTestFeed picks the source and must succeed before Next is called.
 * Next waits on the source's descriptor together with the cancel event, then passes what arrived
 * to the receiver for that source. Feed bytes collect in m_pending until a whole line is there,
 * and events that don't fit are skipped without ending the wait.
 */
#include "platform/TUdevWatch.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <libudev.h>
#include <sstream>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::size_t kMaxFeedLine = 4096;

// The whole text must be hexadecimal and fit 16 bits: "00ff" gives 255, while "12345", "12g4", an
// empty text and null give 0, the value for unknown.
uint16_t HexId(const char* text)
{
    if (!text)
        return 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 16);
    return end != text && *end == '\0' && value <= 0xFFFF ? static_cast<uint16_t>(value) : 0;
}

// The ids from the event's own properties (present on removals too), else from the USB device.
void ReadIds(udev_device* device, TNodeEvent* event)
{
    event->vendor = HexId(udev_device_get_property_value(device, "ID_VENDOR_ID"));
    event->product = HexId(udev_device_get_property_value(device, "ID_MODEL_ID"));
    // The vendor alone decides: when it is 0, both ids are taken from the USB parent, if there is
    // one.
    if (event->vendor != 0)
        return;
    // The parent is owned by the child device, so it gets no unref of its own.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    if (usb) {
        event->vendor = HexId(udev_device_get_sysattr_value(usb, "idVendor"));
        event->product = HexId(udev_device_get_sysattr_value(usb, "idProduct"));
    }
}

} // namespace

bool ParseNodeEventLine(const std::string& line, TNodeEvent* event)
{
    std::istringstream in(line);
    std::string action, vendor, product;
    *event = TNodeEvent();
    // Fewer than three words, or another action, refuses the line; by then the event has already
    // been overwritten.
    if (!(in >> action >> event->subsystem >> event->node) || (action != "add" && action != "remove"))
        return false;
    event->added = action == "add";
    // The ids count only as a pair: with a vendor but no product both stay 0, and the line is
    // still accepted.
    if (in >> vendor >> product) {
        event->vendor = HexId(vendor.c_str());
        event->product = HexId(product.c_str());
    }
    return true;
}

TUdevWatch::~TUdevWatch()
{
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
    if (m_feed >= 0)
        close(m_feed);
}

bool TUdevWatch::Open(const std::vector<std::string>& subsystems)
{
    m_udev = udev_new();
    // The "udev" source announces events after udevd has run its rules, so properties such as
    // ID_VENDOR_ID are filled in.
    m_monitor = m_udev ? udev_monitor_new_from_netlink(m_udev, "udev") : nullptr;
    if (!m_monitor)
        return false;
    // The null device type matches every type within the subsystem. The filters are set before
    // receiving starts, so unwanted events do not queue up.
    for (const std::string& subsystem : subsystems)
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, subsystem.c_str(), nullptr);
    return udev_monitor_enable_receiving(m_monitor) == 0;
}

bool TUdevWatch::OpenTestFeed(const std::string& path)
{
    // Read and write, so the FIFO never reports an end while no writer holds it.
    m_feed = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return m_feed >= 0;
}

bool TUdevWatch::Next(TNodeEvent* event)
{
    const int fd = m_monitor ? udev_monitor_get_fd(m_monitor) : m_feed;
    if (fd < 0)
        return false;
    for (;;) {
        // One read may bring several lines. Those left over are handed out before waiting, since
        // poll would not report bytes that were already read.
        if (m_feed >= 0 && ReceiveFeedLine(event))
            return true;
        if (m_cancel.WaitForData(fd) != EReadResult::Data)
            return false;
        if (m_monitor && ReceiveUdev(event))
            return true;
        if (m_feed >= 0) {
            char buffer[512];
            const ssize_t n = read(m_feed, buffer, sizeof buffer);
            // EAGAIN and EINTR only mean there is nothing to read yet, so the loop waits again.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (n > 0 && m_pending.size() < kMaxFeedLine)
                m_pending.append(buffer, static_cast<std::size_t>(n));
        }
    }
}

bool TUdevWatch::ReceiveUdev(TNodeEvent* event)
{
    udev_device* device = udev_monitor_receive_device(m_monitor);
    if (!device)
        return false;
    const char* action = udev_device_get_action(device);
    const char* node = udev_device_get_devnode(device);
    const char* subsystem = udev_device_get_subsystem(device);
    // Other actions, such as "change", and devices without a node return false with the event
    // untouched, and Next goes on waiting.
    const bool wanted = action && node && subsystem
                        && (std::string(action) == "add" || std::string(action) == "remove");
    if (wanted) {
        *event = TNodeEvent();
        event->added = std::string(action) == "add";
        event->subsystem = subsystem;
        event->node = node;
        ReadIds(device, event);
    }
    // The strings above belong to the device, so they are copied into the event before it is
    // released.
    udev_device_unref(device);
    return wanted;
}

bool TUdevWatch::ReceiveFeedLine(TNodeEvent* event)
{
    for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
        const std::string line = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        if (ParseNodeEventLine(line, event))
            return true;
    }
    // No line end in 4096 or more bytes drops them all, so a feed without newlines cannot grow the
    // buffer past 4095 + 512 = 4607 bytes.
    if (m_pending.size() >= kMaxFeedLine)
        m_pending.clear();
    return false;
}

} // namespace platform
