#pragma once

#include <string>
#include <vector>

namespace platform {

// One network interface as the local-address lookups see it.
struct NetworkAdapter {
    std::string name;
    bool ethernet = false; // wired Ethernet (not wireless, not a tunnel or bridge of another kind)
    bool onPciBus = false; // a built-in card rather than a USB or virtual adapter
    std::string ipv4;      // first IPv4 address in dotted form; empty when it has none
};

// The machine's interfaces in interface-index order (getifaddrs for addresses, sysfs for the kind).
std::vector<NetworkAdapter> NetworkAdapters();

// The address of the first wired PCI Ethernet card, the one a support request should name;
// empty when there is no such card. Only that first card is looked at.
std::string FirstPciEthernetIpv4(const std::vector<NetworkAdapter>& adapters);

} // namespace platform
