#pragma once

#include <string>

namespace platform {
// Name of the operating system as users know it ("Debian GNU/Linux 12 (bookworm)"), else the kernel's name and release.
std::string OsName();
// Width of the running program's address space: 32 or 64.
int OsBits();
} // namespace platform
