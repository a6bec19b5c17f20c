#include "devicehub/TPenNodeWatch.h"

#include "devicehub/DeviceHubLog.h"
#include "devicehub/TDeviceManager.h"
#include "devicehub/transport/TProcessTransport.h"
#include "devicehub/transport/TTransportRegistry.h"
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
    TProcessTransport& (*transport)();
};

const TPenNode kPenNodes[] = {
    {"hidraw", 0x1916, 0x0998, kHidKey, &HidProcessTransport},
    {"tty", 0x10C4, 0xEA60, kDongleKey, &DongleProcessTransport},
};

// The transport that holds this node goes: its devices first, then the transport itself, at once
// whatever its devices are doing, so that the node can come back (under the same name) and be
// opened afresh.
void DropNode(const TPenNode& kind, const std::string& node)
{
    TProcessTransport& transport = kind.transport();
    if (node.empty() || transport.Node() != node)
        return;
    WriteLog("TPenNodeWatch %s Removed", OneLogLine(node).c_str());
    // Under the map lock, so no rescan takes the transport up again before it is closed.
    std::lock_guard<std::recursive_mutex> lock(TDeviceManager::MapMutex());
    // Exchanges in flight fail now, so the devices' polls end within their stop wait.
    transport.Abandon();
    const bool unused = TDeviceManager::DropTransport(kind.key);
    if (!unused)
        ForgetTransport(kind.key);
    transport.Close(!unused);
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

void TPenNodeWatch::DropLost()
{
    for (const TPenNode& kind : kPenNodes)
        if (kind.transport().Lost())
            DropNode(kind, kind.transport().Node());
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
