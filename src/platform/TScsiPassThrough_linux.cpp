/*
 * Sends SCSI commands to the whole disk behind a drive letter through the SG_IO ioctl.
 * OpenDriveScsi finds the drive, turns its partition device into the disk's node, and hands out a
 * TSgDisk only after the node has answered the version query. Each Execute then goes to
 * ExecuteSgIo, which builds the request and judges the result; it takes the ioctl as a callable,
 * so it runs without a real descriptor too.
 */
#include "platform/TScsiPassThrough.h"

#include "platform/DriveLetters.h"
#include "platform/ScsiGenericIo_linux.h"
#include "platform/SysfsFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The sg version 3 interface, the first one with SG_IO.
constexpr int kMinSgVersion = 30000;

class TSgDisk : public TScsiPassThrough
{
public:
    // Takes over the descriptor, which the destructor closes; copying is barred because two owners
    // would close it twice.
    explicit TSgDisk(int fd) : m_fd(fd) {}
    ~TSgDisk() override { close(m_fd); }
    TSgDisk(const TSgDisk&) = delete;
    TSgDisk& operator=(const TSgDisk&) = delete;

    bool Execute(const std::uint8_t* command, std::uint8_t commandLength, EDirection direction, void* data,
                 std::uint32_t length, std::uint32_t* transferred) override
    {
        const int fd = m_fd;
        return ExecuteSgIo([fd](sg_io_hdr_t* io) { return ioctl(fd, SG_IO, io); }, command, commandLength, direction,
                           data, length, transferred);
    }

private:
    int m_fd;
};

} // namespace

bool ExecuteSgIo(const TSgIoctl& sgIoctl, const std::uint8_t* command, std::uint8_t commandLength,
                 TScsiPassThrough::EDirection direction, void* data, std::uint32_t length, std::uint32_t* transferred)
{
    using EDirection = TScsiPassThrough::EDirection;
    // Sense data lands in this local buffer and is dropped on return: callers learn only success
    // or failure.
    unsigned char sense[TScsiPassThrough::kSenseLength] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = direction == EDirection::ToDevice
                             ? SG_DXFER_TO_DEV
                             : (direction == EDirection::FromDevice ? SG_DXFER_FROM_DEV : SG_DXFER_NONE);
    io.cmd_len = commandLength;
    // The sg header wants a non-const pointer although the command block is only read.
    io.cmdp = const_cast<unsigned char*>(command);
    io.mx_sb_len = TScsiPassThrough::kSenseLength;
    io.sbp = sense;
    // Without a data phase both length and pointer are cleared, whatever the caller passed.
    io.dxfer_len = direction == EDirection::None ? 0 : length;
    io.dxferp = direction == EDirection::None ? nullptr : data;
    io.timeout = TScsiPassThrough::kTimeoutMs;
    // Zeroed first, so a failed command reports no bytes moved.
    if (transferred)
        *transferred = 0;
    int result = 0;
    do {
        result = sgIoctl(&io);
    } while (result != 0 && errno == EINTR);
    // A delivered command that the device refused (check condition, transport error) is a
    // failure too, not a reply.
    if (result != 0 || (io.info & SG_INFO_OK_MASK) != SG_INFO_OK)
        return false;
    // resid is the part of the buffer not transferred: 512 bytes asked with resid 100 gives 412. A
    // negative or too large resid leaves the count at 0.
    if (transferred && io.resid >= 0 && static_cast<std::uint32_t>(io.resid) <= io.dxfer_len)
        *transferred = io.dxfer_len - static_cast<std::uint32_t>(io.resid);
    return true;
}

std::string WholeDiskNode(const std::string& device, const std::string& sysRoot)
{
    const std::string disk = WholeDiskFolder(device, sysRoot);
    // Keeps what follows the last slash, so a folder ending in "/sdb" gives "/dev/sdb". With no
    // slash npos + 1 wraps to 0 and the whole string is kept, so an empty folder stays empty.
    const std::string name = disk.substr(disk.find_last_of('/') + 1);
    return name.empty() ? std::string() : "/dev/" + name;
}

std::unique_ptr<TScsiPassThrough> OpenDriveScsi(char letter)
{
    TDrive drive;
    if (!FindRemovableDrive(letter, &drive) || drive.device.empty())
        return nullptr;
    const std::string node = WholeDiskNode(drive.device);
    const int fd = node.empty() ? -1 : open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    int version = 0;
    struct stat st {
    };
    // The descriptor is not yet owned by an object here, so a refusal must close it by hand.
    if (fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode) || ioctl(fd, SG_GET_VERSION_NUM, &version) != 0
        || version < kMinSgVersion) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<TSgDisk>(fd);
}

} // namespace platform
