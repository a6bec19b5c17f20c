#include "platform/TSerialPort.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

bool MakeRaw38400(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    // No flow control, whatever the port was left with: a peer that never raises CTS or sends
    // XON would hold every write.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return cfsetispeed(&settings, B38400) == 0 && cfsetospeed(&settings, B38400) == 0
           && tcsetattr(fd, TCSANOW, &settings) == 0;
}

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the port takes more bytes; false once the deadline has passed.
bool WaitWritable(int fd, Clock::time_point deadline)
{
    for (;;) {
        pollfd item{fd, POLLOUT, 0};
        const int ready = poll(&item, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && (item.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
    }
}

// Waits until the output queue is empty, at most until the deadline; a port that cannot tell its
// queue counts as drained.
bool DrainUntil(int fd, Clock::time_point deadline)
{
    for (;;) {
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
            return true;
        if (MsLeft(deadline) == 0)
            return false;
        poll(nullptr, 0, 2);
    }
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
    // Opened without waiting for carrier.
    // It stays non-blocking: reads wait in poll() first, writes wait a bounded time for room.
    m_fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    m_hungUp = false;
    if (m_fd < 0)
        return false;
    if (!isatty(m_fd) || !MakeRaw38400(m_fd)) {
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
    if (n == 0 || (n < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)))
        m_hungUp = true;
    if (n <= 0)
        return EReadResult::Failed;
    *received = static_cast<std::size_t>(n);
    return EReadResult::Data;
}

bool TSerialPort::WriteAll(const uint8_t* bytes, std::size_t length)
{
    if (m_fd < 0 || !bytes)
        return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    std::size_t written = 0;
    while (written < length) {
        const ssize_t n = write(m_fd, bytes + written, length - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && WaitWritable(m_fd, deadline))
            continue;
        // A port that stopped taking bytes: what it holds would only go out late, as garbage.
        tcflush(m_fd, TCOFLUSH);
        return false;
    }
    if (DrainUntil(m_fd, Clock::now() + std::chrono::milliseconds(kDrainTimeoutMs)))
        return true;
    tcflush(m_fd, TCOFLUSH);
    return false;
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
