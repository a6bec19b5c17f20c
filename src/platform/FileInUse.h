#pragma once

#include <string>

namespace platform {

enum class EFileUse {
    Free,        // no other descriptor of the file is open
    HeldByOther, // another process (or thread) has the file open
    Missing,     // the file cannot be opened
    Unknown,     // the file system cannot tell (no leases there)
    HeldHere     // this process has it open itself, so whether others do cannot be told
};

// Whether another process holds a file open, the way Windows refuses a write open of a file
// someone else is still writing. Takes a write lease, which the kernel grants only while no
// other descriptor of the file is open, and drops it at once. Never creates the file. A lease
// refused while a descriptor of this process is open on the file gives HeldHere.
EFileUse ProbeFileUse(const std::string& path);

} // namespace platform
