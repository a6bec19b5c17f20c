/*
 * Each operation turns the drive path into a host path and leaves the rest to the platform's file
 * functions. A path that resolves to nothing ends it before any file is touched: Missing for a
 * read, false for a write or a removal.
 */
#include "devicehub/PenFiles.h"

#include "platform/DriveLetters.h"
#include "platform/PlainFiles.h"

namespace devicehub {

EPenFileRead ReadPenFile(const std::string& drivePath, std::size_t maxSize, std::string* content)
{
    // Cleared first, so an unresolved path cannot leave the caller's old text behind.
    content->clear();
    const std::string path = platform::ResolveDrivePath(drivePath);
    if (path.empty())
        return EPenFileRead::Missing;
    switch (platform::ReadBoundedFile(path, maxSize, content)) {
    case platform::EBoundedRead::Read:
        return EPenFileRead::Read;
    case platform::EBoundedRead::Missing:
        return EPenFileRead::Missing;
    default:
        return EPenFileRead::Refused;
    }
}

bool WritePenFile(const std::string& drivePath, const std::string& content)
{
    const std::string path = platform::ResolveDrivePath(drivePath);
    return !path.empty() && platform::ReplaceFile(path, content);
}

bool RemovePenFile(const std::string& drivePath)
{
    const std::string path = platform::ResolveDrivePath(drivePath);
    return !path.empty() && platform::RemoveFile(path);
}

} // namespace devicehub
