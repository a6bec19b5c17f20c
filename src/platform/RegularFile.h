#pragma once

#include <cstddef>
#include <string>

namespace platform {
// Reads a regular file whole, up to limit bytes. False for anything else (a folder, FIFO or
// device is refused without blocking) or a read error; tooLarge when it holds more than limit.
bool ReadRegularFile(const std::string& path, std::size_t limit, std::string& data, bool& tooLarge);
} // namespace platform
