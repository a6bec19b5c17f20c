/*
 * Exchanges HID reports with a hidraw node or a test socket behind one descriptor, m_socket
 * telling which calls to use. After opening, the report descriptor must be read or supplied before
 * the first Read, because it decides through m_numbered whether the id byte has to be added. On a
 * socket the descriptor is the first message, so reading it later would consume a report instead.
 * Read waits on m_cancel together with the device, which lets CancelRead end the wait from
 * outside.
 */
#include "platform/HidReportDescriptor.h"
#include "platform/THidDevice.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kDescriptorWaitMs = 3000;
constexpr std::size_t kMaxTestDescriptor = 4096;

} // namespace

THidDevice::~THidDevice()
{
    Close();
}

bool THidDevice::OpenNode(const std::string& node)
{
    Close();
    m_fd = open(node.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    m_socket = false;
    return m_fd >= 0;
}

bool THidDevice::ConnectTestSocket(const std::string& path)
{
    Close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be shorter than the field, so that the zeroed structure leaves a terminator
    // behind it.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    m_fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        Close();
        return false;
    }
    m_socket = true;
    return true;
}

void THidDevice::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    // Lengths belong to the device just closed; zero shows that the next one has not been asked
    // yet.
    m_inputLength = m_outputLength = 0;
}

bool THidDevice::ReadIds(uint16_t* vendor, uint16_t* product) const
{
    hidraw_devinfo info{};
    // The test socket knows no hidraw ioctls, so it has no ids to give.
    if (m_fd < 0 || m_socket || ioctl(m_fd, HIDIOCGRAWINFO, &info) != 0)
        return false;
    *vendor = static_cast<uint16_t>(info.vendor);
    *product = static_cast<uint16_t>(info.product);
    return true;
}

bool THidDevice::ReadDescriptor(std::string* descriptor)
{
    if (m_socket) {
        if (m_cancel.WaitReadable(m_fd, kDescriptorWaitMs) != TWakeEvent::EWait::Readable)
            return false;
        // Sized for the largest accepted message first, then trimmed to what arrived.
        descriptor->resize(kMaxTestDescriptor);
        const ssize_t n = recv(m_fd, &(*descriptor)[0], descriptor->size(), 0);
        if (n <= 0)
            return false;
        descriptor->resize(static_cast<std::size_t>(n));
        return true;
    }
    int size = 0;
    hidraw_report_descriptor raw{};
    if (ioctl(m_fd, HIDIOCGRDESCSIZE, &size) != 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE)
        return false;
    // HIDIOCGRDESC takes this field as the number of bytes to deliver, hence the separate size
    // query before it.
    raw.size = static_cast<uint32_t>(size);
    if (ioctl(m_fd, HIDIOCGRDESC, &raw) != 0)
        return false;
    descriptor->assign(reinterpret_cast<const char*>(raw.value), raw.size);
    return true;
}

bool THidDevice::ReadReportLengths()
{
    std::string descriptor;
    if (m_fd < 0 || !ReadDescriptor(&descriptor))
        return false;
    return UseReportDescriptor(reinterpret_cast<const uint8_t*>(descriptor.data()), descriptor.size());
}

bool THidDevice::UseReportDescriptor(const uint8_t* descriptor, std::size_t length)
{
    const THidReportLengths lengths = ParseHidReportLengths(descriptor, length);
    // A report needs at least one data byte behind its id byte.
    if (!lengths.valid || lengths.input < 2 || lengths.output < 2)
        return false;
    // Socket messages carry the id byte even when the descriptor numbers no reports, so they need
    // no shift in Read.
    m_numbered = lengths.numbered || m_socket;
    m_inputLength = lengths.input;
    m_outputLength = lengths.output;
    return true;
}

bool THidDevice::Write(const uint8_t* report, std::size_t length)
{
    if (m_fd < 0 || !report || length == 0)
        return false;
    for (;;) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE could end the
        // process.
        const ssize_t n = m_socket ? send(m_fd, report, length, MSG_NOSIGNAL) : write(m_fd, report, length);
        if (n < 0 && errno == EINTR)
            continue;
        // A report is one unit, so a partial write is a failure and the rest is not sent.
        return n == static_cast<ssize_t>(length);
    }
}

EReadResult THidDevice::Read(uint8_t* buffer, std::size_t capacity, std::size_t* received)
{
    *received = 0;
    if (m_fd < 0 || !buffer || capacity < 2)
        return EReadResult::Failed;
    const EReadResult wait = m_cancel.WaitForData(m_fd);
    if (wait != EReadResult::Data)
        return wait;
    // hidraw hands over a report of a device without report ids without the id byte.
    const std::size_t offset = m_numbered ? 0 : 1;
    ssize_t n = m_socket ? recv(m_fd, buffer + offset, capacity - offset, 0)
                         : read(m_fd, buffer + offset, capacity - offset);
    // The wake-up brought no report after all: the result is Data with *received still 0, and
    // callers must accept that and read again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return EReadResult::Data;
    if (n <= 0)
        return EReadResult::Failed;
    // For an unnumbered device, a 64-byte report lands at buffer + 1, gets id 0 in front and
    // counts as 65 bytes.
    if (offset)
        buffer[0] = 0;
    *received = static_cast<std::size_t>(n) + offset;
    return EReadResult::Data;
}

void THidDevice::CancelRead()
{
    m_cancel.Signal();
}

} // namespace platform
