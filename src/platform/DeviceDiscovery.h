#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Finding pen devices in sysfs. sysRoot is "/sys" outside tests; the names returned are device
// nodes under "/dev".
namespace platform {

// hidraw nodes whose HID device sits on the given interface number of a USB device, in name order
// (hidraw2 before hidraw10). Vendor and product are checked on the open node.
std::vector<std::string> ListHidrawNodes(int interfaceNumber, const std::string& sysRoot = "/sys");
// The same, only those whose USB device has this vendor and product id.
std::vector<std::string> ListHidrawNodes(int interfaceNumber, uint16_t vendor, uint16_t product,
                                         const std::string& sysRoot = "/sys");

// The first ttyUSB or ttyACM node, in name order, whose USB device has this vendor and product id;
// empty when there is none.
std::string FindUsbSerialTty(uint16_t vendor, uint16_t product, const std::string& sysRoot = "/sys");

} // namespace platform
