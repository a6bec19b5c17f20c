/*
 * Takes the system's name from os-release, falling back to uname, and the address width from the
 * pointer size.
 */
#include "platform/SystemInfo.h"

#include <fstream>
#include <sys/utsname.h>

namespace platform {

std::string OsName()
{
    std::ifstream release("/etc/os-release");
    std::string line;
    const std::string key = "PRETTY_NAME=";
    while (std::getline(release, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        // The length test stops a lone quote from serving as both ends; "Debian" with its quotes
        // has 8 characters and keeps the middle 6.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (!value.empty())
            return value;
    }
    struct utsname name {
    };
    if (uname(&name) != 0)
        return "Linux";
    return std::string(name.sysname) + " " + name.release;
}

int OsBits()
{
    return static_cast<int>(sizeof(void*) * 8);
}

} // namespace platform
