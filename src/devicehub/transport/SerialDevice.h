#pragma once

#include "platform/TSerialPort.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace devicehub {

// The serial dongle's port (USB id 10c4:ea60; with TAVELO_TEST_DONGLE_TTY set, the tty it names),
// raw at 38400 baud 8N1.
class SerialDevice
{
public:
    static constexpr std::size_t kReadCapacity = 128;

    // 0 success; -1 no such port, not openable, or already open.
    int OpenDonglePort();
    bool IsOpen() const { return m_port.IsOpen(); }
    const std::string& Path() const { return m_path; }
    void Close() { m_port.Close(); }
    // In: *count the capacity; out: bytes read. 1 bytes were read, 0 the read failed or was
    // cancelled, -1 the port is hung up or its device gone. What does not fit stays queued for the
    // next read.
    int ReadDongleBytes(uint8_t* buffer, std::size_t* count);
    // Writes the whole packet and waits until it has left; nothing already queued is discarded.
    void DongleWriteBytes(const uint8_t* bytes, std::size_t length);
    void CancelRead() { m_port.CancelRead(); }
    bool WaitCancelled(int timeoutMs) const { return m_port.WaitCancelled(timeoutMs); }

private:
    platform::TSerialPort m_port;
    std::string m_path;
};

// A dongle port that is open and ready, or none.
std::unique_ptr<SerialDevice> SetupDonglePort();

} // namespace devicehub
