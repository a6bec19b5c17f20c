/*
 * Stops at the first wired PCI card, so one without an address gives an empty string even if a
 * later card has one.
 */
#include "platform/NetworkAdapters.h"

namespace platform {

std::string FirstPciEthernetIpv4(const std::vector<NetworkAdapter>& adapters)
{
    for (const NetworkAdapter& adapter : adapters) {
        if (adapter.ethernet && adapter.onPciBus)
            return adapter.ipv4;
    }
    return std::string();
}

} // namespace platform
