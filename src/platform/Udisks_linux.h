#pragma once

#include <string>

// The udisks2 service over the system bus (sd-bus), which unmounts and powers off a user's
// removable drive where umount2 needs root. Internal to the platform folder.
namespace platform {

// Unmounts the file system on the block device node (e.g. "/dev/sdb1"): 0 done, EBUSY while it is
// in use, EACCES when refused, ENOENT when udisks2 does not know the node, EIO for any other
// failure (no bus, no service).
int UdisksUnmount(const std::string& node);
// Powers off the drive that holds the block device node; true when done.
bool UdisksPowerOff(const std::string& node);

} // namespace platform
