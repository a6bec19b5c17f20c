#include "platform/TSerialPort.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

bool MakeRaw38400(int fd)
{
    termios settings {};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return cfsetispeed(&settings, B38400) == 0 && cfsetospeed(&settings, B38400) == 0
        && tcsetattr(fd, TCSANOW, &settings) == 0;
}

} // namespace

TSerialPort::~TSerialPort()
{
    Close();
}

bool TSerialPort::Open(const std::string& node)
{
    if (m_fd >= 0)
        return false;
    // Opened without waiting for carrier; reads block again once the port is set up.
    m_fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    const int flags = fcntl(m_fd, F_GETFL);
    if (!isatty(m_fd) || flags < 0 || fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || !MakeRaw38400(m_fd)) {
        Close();
        return false;
    }
    return true;
}

void TSerialPort::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

int TSerialPort::QueuedBytes() const
{
    int queued = 0;
    return m_fd >= 0 && ioctl(m_fd, FIONREAD, &queued) == 0 ? queued : -1;
}

EReadResult TSerialPort::Read(uint8_t* buffer, std::size_t capacity, std::size_t* received)
{
    *received = 0;
    if (m_fd < 0 || !buffer || capacity == 0)
        return EReadResult::Failed;
    const EReadResult wait = m_cancel.WaitForData(m_fd);
    if (wait != EReadResult::Data)
        return wait;
    const ssize_t n = read(m_fd, buffer, capacity);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return EReadResult::Data;
    if (n <= 0)
        return EReadResult::Failed;
    *received = static_cast<std::size_t>(n);
    return EReadResult::Data;
}

bool TSerialPort::WriteAll(const uint8_t* bytes, std::size_t length)
{
    if (m_fd < 0 || !bytes)
        return false;
    std::size_t written = 0;
    while (written < length) {
        const ssize_t n = write(m_fd, bytes + written, length - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    while (tcdrain(m_fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void TSerialPort::CancelRead()
{
    m_cancel.Signal();
}

bool TSerialPort::WaitCancelled(int timeoutMs) const
{
    return m_cancel.WaitReadable(-1, timeoutMs) == TWakeEvent::EWait::Woken;
}

} // namespace platform
