/*
 * Builds the adapter list in three passes: names and indexes come from the kernel's interface
 * list, the kind of each one from sysfs, and the IPv4 addresses from getifaddrs. The index travels
 * beside each adapter only until the list is sorted, then it is dropped. Addresses are matched by
 * name, and when they cannot be read the adapters are still returned, with empty addresses.
 */
#include "platform/NetworkAdapters.h"

#include "platform/SysfsFiles.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>

namespace platform {
namespace {

const std::string kSysNet = "/sys/class/net/";

bool Exists(const std::string& path)
{
    struct stat st {
    };
    return stat(path.c_str(), &st) == 0;
}

NetworkAdapter Describe(const std::string& name)
{
    NetworkAdapter adapter;
    adapter.name = name;
    const std::string dir = kSysNet + name;
    // ARPHRD_ETHER is 1; wireless cards report it too, so their sysfs markers rule them out.
    adapter.ethernet = FirstLineOf(dir + "/type") == "1" && !Exists(dir + "/wireless") && !Exists(dir + "/phy80211");
    // The subsystem link of a device leads to its bus, which is /sys/bus/pci for a PCI card, so
    // the last four characters decide. A USB card ends in /usb and does not match.
    const std::string subsystem = ResolvedPath(dir + "/device/subsystem");
    adapter.onPciBus = subsystem.size() >= 4 && subsystem.compare(subsystem.size() - 4, 4, "/pci") == 0;
    return adapter;
}

// Gives each adapter the first IPv4 address the system lists for it.
void FillAddresses(std::vector<std::pair<unsigned, NetworkAdapter>>& indexed)
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return;
    for (struct ifaddrs* it = list; it; it = it->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before its
        // family is read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_name)
            continue;
        for (auto& entry : indexed) {
            // An address already filled in is kept, which makes the first one listed win.
            if (entry.second.name != it->ifa_name || !entry.second.ipv4.empty())
                continue;
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const struct sockaddr_in*>(it->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)))
                entry.second.ipv4 = text;
        }
    }
    freeifaddrs(list);
}

} // namespace

std::vector<NetworkAdapter> NetworkAdapters()
{
    std::vector<std::pair<unsigned, NetworkAdapter>> indexed;
    struct if_nameindex* names = if_nameindex();
    if (names) {
        // The array has no count; an entry with index 0 and a null name ends it.
        for (struct if_nameindex* it = names; it->if_index != 0 && it->if_name; ++it)
            indexed.emplace_back(it->if_index, Describe(it->if_name));
        if_freenameindex(names);
    }
    std::sort(indexed.begin(), indexed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    FillAddresses(indexed);

    std::vector<NetworkAdapter> adapters;
    adapters.reserve(indexed.size());
    for (auto& entry : indexed)
        adapters.push_back(std::move(entry.second));
    return adapters;
}

} // namespace platform
