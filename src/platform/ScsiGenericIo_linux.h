#pragma once

#include "platform/TScsiPassThrough.h"

#include <cstdint>
#include <functional>
#include <scsi/sg.h>

// One SCSI command through SG_IO, with the ioctl as a seam: the real pass-through hands it to the
// kernel, tests look at what would go there and answer for the kernel. Internal to the platform
// folder and its tests.
namespace platform {

// The ioctl call: 0 or -1 with errno set, as ioctl(fd, SG_IO, io) answers.
using TSgIoctl = std::function<int(sg_io_hdr_t* io)>;

// Builds the request (32 bytes of sense, 5000 ms), runs it (again after EINTR) and judges it: true
// only when the command completed with good status; *transferred (may be null) gets the bytes the
// data phase moved (the length less the residue).
bool ExecuteSgIo(const TSgIoctl& sgIoctl, const std::uint8_t* command, std::uint8_t commandLength,
                 TScsiPassThrough::EDirection direction, void* data, std::uint32_t length, std::uint32_t* transferred);

} // namespace platform
