#pragma once

#include <cstddef>
#include <string>

// Whole writes shared by the platform's file services; not for use outside src/platform/.
namespace platform {

// Writes all bytes to a descriptor, again after an interruption.
bool WriteAll(int fd, const char* data, std::size_t size);
// ReplaceFile (PlainFiles.h), the temporary set to mode before it is written unless mode is -1.
bool ReplaceFileWithMode(const std::string& path, const std::string& content, int mode);

} // namespace platform
