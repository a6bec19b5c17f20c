#include "devicehub/TPenNodeWatch.h"

#include "devicehub/DeviceHubLog.h"
#include "devicehub/TDeviceManager.h"
#include "devicehub/transport/TZAVDeviceHIDComm.h"
#include "devicehub/transport/TZAVDeviceZigbeeComm.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

namespace devicehub {
namespace {

constexpr std::uint8_t kHidKey = 0;
constexpr std::uint8_t kDongleKey = 1;

struct TPenNode {
    const char* subsystem;
    std::uint16_t vendor;
    std::uint16_t product;
    std::uint8_t key;
    std::string (*node)();
    void (*close)();
};

const TPenNode kPenNodes[] = {
    {"hidraw", 0x1916, 0x0998, kHidKey, &HidTransportNode, &CloseHidTransport},
    {"tty", 0x10C4, 0xEA60, kDongleKey, &DongleTransportNode, &CloseDongleTransport},
};

// The transport that holds this node goes: its devices first, then the transport itself.
void DropNode(const TPenNode& kind, const std::string& node)
{
    if (node.empty() || kind.node() != node)
        return;
    WriteLog("TPenNodeWatch %s Removed", OneLogLine(node).c_str());
    // Under the map lock, so no rescan takes the transport up again before it is closed.
    std::lock_guard<std::recursive_mutex> lock(TDeviceManager::MapMutex());
    if (TDeviceManager::DropTransport(kind.key))
        kind.close();
}

} // namespace

TPenNodeWatch::TPenNodeWatch(std::function<void()> arrived) : m_arrived(std::move(arrived)) {}

TPenNodeWatch::~TPenNodeWatch()
{
    Stop();
}

bool TPenNodeWatch::Start()
{
    const char* feed = std::getenv("TAVELO_TEST_NODE_EVENTS");
    const bool open = feed && *feed ? m_watch.OpenTestFeed(feed) : m_watch.Open({"hidraw", "tty"});
    if (!open) {
        WriteLog("TPenNodeWatch Open Fail");
        return false;
    }
    m_thread = std::thread(&TPenNodeWatch::Run, this);
    return true;
}

void TPenNodeWatch::Stop()
{
    m_watch.Cancel();
    if (m_thread.joinable())
        m_thread.join();
}

void TPenNodeWatch::Run()
{
    try {
        platform::TNodeEvent event;
        while (m_watch.Next(&event))
            Handle(event);
    } catch (const std::exception& error) {
        WriteLog("TPenNodeWatch Fail %s", error.what());
    }
}

void TPenNodeWatch::Handle(const platform::TNodeEvent& event)
{
    for (const TPenNode& kind : kPenNodes) {
        if (event.subsystem != kind.subsystem)
            continue;
        // A node of the same name that comes again: whatever still holds the old one is stale.
        DropNode(kind, event.node);
        if (event.added && event.vendor == kind.vendor && event.product == kind.product) {
            WriteLog("TPenNodeWatch %s Arrived", OneLogLine(event.node).c_str());
            m_arrived();
        }
    }
}

} // namespace devicehub
