#pragma once

#include <string>

namespace platform {

// What Windows reports about itself (OSVERSIONINFOEX and friends), reduced to what names it.
struct WindowsVersion {
    int major = 0;
    int minor = 0;
    bool ntPlatform = true;    // VER_PLATFORM_WIN32_NT rather than the 9x family
    bool workstation = true;   // VER_NT_WORKSTATION rather than a server product
    bool x64Processor = false; // PROCESSOR_ARCHITECTURE_AMD64 as the process sees it
    bool serverR2 = false;     // GetSystemMetrics(SM_SERVERR2) != 0
};

// The marketing name of a Windows version ("Microsoft Windows 7"), "Unknown" for any other.
// Kept for a Windows build; Linux names its system through OsName().
std::string WindowsVersionName(const WindowsVersion& version);

} // namespace platform
