/*
 * Finds device nodes by reading sysfs: the entries of a class folder are listed in name order, the
 * "device" link of each is resolved to its real folder, and ids are read there or in the folders
 * above it. The interface number is expected in exactly one place, the parent of the HID device,
 * while vendor and product come from the nearest ancestor that has them. The hidraw listing with
 * ids filters the result of the one without. Nothing is kept between calls.
 */
#include "platform/DeviceDiscovery.h"

#include "platform/SysfsFiles.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>

namespace platform {
namespace {

// A short sysfs attribute, trailing white space removed; empty when it cannot be read.
std::string ReadAttribute(const std::string& path)
{
    std::string value = FirstLineOf(path);
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ' || value.back() == '\r'))
        value.pop_back();
    return value;
}

bool ParseHex(const std::string& text, unsigned long* value)
{
    // An unreadable attribute arrives here as empty text, which strtoul would turn into 0, a valid
    // looking number. Eight hex digits fit 32 bits, so the conversion cannot overflow.
    if (text.empty() || text.size() > 8)
        return false;
    char* end = nullptr;
    *value = std::strtoul(text.c_str(), &end, 16);
    // The whole text must be used up: "12g4" gives false, although *value then holds 0x12. Callers
    // may use the value only after true.
    return end && *end == '\0';
}

std::string Parent(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    // A folder directly under the root, such as "/sys", has the empty string as its parent, which
    // is what ends the climb in NearestUsbIds.
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// Name order with the trailing number compared as a number.
bool NodeNameLess(const std::string& a, const std::string& b)
{
    const auto split = [](const std::string& name) {
        std::size_t digits = name.size();
        while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
            --digits;
        const std::string number = name.substr(digits);
        // "hidraw10" becomes ("hidraw", 10) and "hidraw2" becomes ("hidraw", 2), so 2 comes first.
        // A name without digits gets -1 and sorts ahead of the same name with 0.
        return std::make_pair(name.substr(0, digits), number.empty() ? -1L : std::strtol(number.c_str(), nullptr, 10));
    };
    return split(a) < split(b);
}

std::vector<std::string> ClassEntries(const std::string& folder, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // A name must be longer than the prefix, and it is added once per matching prefix, so
            // prefixes should not overlap.
            for (const std::string& prefix : prefixes)
                if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
                    names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end(), NodeNameLess);
    return names;
}

// The ids of the nearest USB device at or above folder; false when there is none below devices.
bool NearestUsbIds(std::string folder, const std::string& devices, unsigned long* vendor, unsigned long* product)
{
    for (; !folder.empty() && folder != devices; folder = Parent(folder)) {
        // Both ids must come from the same folder. Once a vendor is found, a missing product ends
        // the search; climbing on could pair this device with the ids of a hub above it.
        if (ParseHex(ReadAttribute(folder + "/idVendor"), vendor))
            return ParseHex(ReadAttribute(folder + "/idProduct"), product);
    }
    return false;
}

} // namespace

std::vector<std::string> ListHidrawNodes(int interfaceNumber, const std::string& sysRoot)
{
    std::vector<std::string> nodes;
    const std::string classFolder = sysRoot + "/class/hidraw";
    for (const std::string& name : ClassEntries(classFolder, {"hidraw"})) {
        // The node's HID device hangs below the USB interface that carries bInterfaceNumber.
        const std::string hidDevice = ResolvedPath(classFolder + "/" + name + "/device");
        unsigned long number = 0;
        // The attribute is hexadecimal text, so "0a" is interface 10. The parse result has to be
        // tested before the comparison, because number stays 0 on empty text and would match
        // interface 0.
        if (!hidDevice.empty() && ParseHex(ReadAttribute(Parent(hidDevice) + "/bInterfaceNumber"), &number)
            && static_cast<int>(number) == interfaceNumber)
            nodes.push_back("/dev/" + name);
    }
    return nodes;
}

std::vector<std::string> ListHidrawNodes(int interfaceNumber, uint16_t vendor, uint16_t product,
                                         const std::string& sysRoot)
{
    std::vector<std::string> nodes;
    const std::string classFolder = sysRoot + "/class/hidraw";
    const std::string devices = ResolvedPath(sysRoot + "/devices");
    for (const std::string& node : ListHidrawNodes(interfaceNumber, sysRoot)) {
        unsigned long foundVendor = 0, foundProduct = 0;
        // Turns "/dev/hidraw3" back into "hidraw3", the name of its entry in the class folder.
        const std::string name = node.substr(node.find_last_of('/') + 1);
        if (NearestUsbIds(ResolvedPath(classFolder + "/" + name + "/device"), devices, &foundVendor, &foundProduct)
            && foundVendor == vendor && foundProduct == product)
            nodes.push_back(node);
    }
    return nodes;
}

std::string FindUsbSerialTty(uint16_t vendor, uint16_t product, const std::string& sysRoot)
{
    const std::string classFolder = sysRoot + "/class/tty";
    const std::string devices = ResolvedPath(sysRoot + "/devices");
    // The text part of a name is compared before its number, so ttyACM5 is tried before ttyUSB0.
    for (const std::string& name : ClassEntries(classFolder, {"ttyUSB", "ttyACM"})) {
        unsigned long foundVendor = 0, foundProduct = 0;
        if (NearestUsbIds(ResolvedPath(classFolder + "/" + name + "/device"), devices, &foundVendor, &foundProduct)
            && foundVendor == vendor && foundProduct == product)
            return "/dev/" + name;
    }
    return std::string();
}

} // namespace platform
