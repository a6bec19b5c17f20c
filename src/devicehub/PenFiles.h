#pragma once

#include <cstddef>
#include <string>

// Files on a pen's drive, named by drive path ("E:/Info/…") and resolved through the drive-letter
// table. Their content comes from the pen, so reads are bounded and never wait on something that
// is not a regular file.
namespace devicehub {

enum class EPenFileRead { Read, Missing, Refused };

// Reads at most maxSize bytes of a regular file (a longer one is Refused).
EPenFileRead ReadPenFile(const std::string& drivePath, std::size_t maxSize, std::string* content);
// Replaces the file whole: a temporary file beside it, flushed, renamed over it.
bool WritePenFile(const std::string& drivePath, const std::string& content);
bool RemovePenFile(const std::string& drivePath);

} // namespace devicehub
