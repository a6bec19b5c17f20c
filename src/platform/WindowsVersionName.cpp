/*
 * Turns version numbers into a product name: the major number picks a helper, which goes by the
 * minor number and, where products share a number, by the flags. Combinations that match nothing
 * give "Unknown".
 */
#include "platform/WindowsVersionName.h"

namespace platform {
namespace {

std::string Windows4Name(const WindowsVersion& v)
{
    switch (v.minor) {
    case 0:
        // Both systems report 4.0, so only the platform flag tells them apart.
        return v.ntPlatform ? "Microsoft Windows NT 4.0" : "Microsoft Windows 95";
    case 10:
        return "Microsoft Windows 98";
    case 90:
        return "Microsoft Windows Me";
    default:
        return "Unknown";
    }
}

std::string Windows5Name(const WindowsVersion& v)
{
    switch (v.minor) {
    case 0:
        return "Microsoft Windows 2000";
    case 1:
        return "Microsoft Windows XP";
    case 2:
        // Version 5.2 is shared with Server 2003, so this pair of flags is tested before the
        // server names.
        if (v.workstation && v.x64Processor)
            return "Microsoft Windows XP Professional x64 Edition";
        return v.serverR2 ? "Microsoft Windows Server 2003 R2" : "Microsoft Windows Server 2003";
    default:
        return "Unknown";
    }
}

std::string Windows6Name(const WindowsVersion& v)
{
    if (v.minor == 0)
        return v.workstation ? "Microsoft Windows Vista" : "Microsoft Windows Server 2008";
    if (v.minor == 1)
        return v.workstation ? "Microsoft Windows 7" : "Microsoft Windows Server 2008 R2";
    // Windows 8.1 and later report 6.2 to a program whose manifest does not name them, so this
    // number cannot single out one system.
    if (v.minor >= 2)
        return "Microsoft Windows 8 or Microsoft Windows 10";
    return "Unknown";
}

} // namespace

std::string WindowsVersionName(const WindowsVersion& version)
{
    switch (version.major) {
    case 4:
        return Windows4Name(version);
    case 5:
        return Windows5Name(version);
    case 6:
        return Windows6Name(version);
    default:
        return "Unknown";
    }
}

} // namespace platform
