#pragma once

#include <cstddef>
#include <string>

// Whole writes shared by the platform's file services; not for use outside src/platform/.
namespace platform {

// Writes all bytes to a descriptor, again after an interruption.
bool WriteAll(int fd, const char* data, std::size_t size);
// Whether a replacement waits for the disk (the temporary before its rename, the folder after).
enum class EFlush { Wait, Skip };
// A whole replacement through a renamed temporary, the temporary set to mode before it is written
// unless mode is -1; a mode that cannot be set fails the write only when modeRequired. With
// EFlush::Wait, temporaries of earlier writes that a crash left beside the file are removed first.
bool ReplaceFileWithMode(const std::string& path, const std::string& content, int mode, bool modeRequired = true,
                         EFlush flush = EFlush::Wait);

} // namespace platform
