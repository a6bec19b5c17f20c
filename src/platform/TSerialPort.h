#pragma once

#include "platform/TWakeEvent.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A serial port (a tty node) in raw mode at 38400 baud, 8 data bits, no parity, one stop bit, no
// flow control; reads wait for at least one byte, writes never wait without limit. A waiting read can be ended from
// another thread with CancelRead; reads and writes may run on different threads.
class TSerialPort
{
public:
    static constexpr int kWriteTimeoutMs = 1000;
    static constexpr int kDrainTimeoutMs = 1000;

    TSerialPort() = default;
    ~TSerialPort();
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    bool Open(const std::string& node);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

    // Bytes received and not read yet; -1 when the port cannot tell.
    int QueuedBytes() const;
    // Waits for at least one byte, then reads what is there, at most capacity bytes.
    EReadResult Read(uint8_t* buffer, std::size_t capacity, std::size_t* received);
    // A read found the port hung up or its device gone (end of file, EIO, ENXIO, ENODEV): no
    // later read will give data.
    bool HungUp() const { return m_hungUp; }
    // Writes every byte and waits until they have left the port; false (what is left discarded)
    // when the port takes no bytes for kWriteTimeoutMs or does not drain within kDrainTimeoutMs.
    bool WriteAll(const uint8_t* bytes, std::size_t length);
    void CancelRead();
    // Sleeps up to timeoutMs unless CancelRead comes first; true when it did.
    bool WaitCancelled(int timeoutMs) const;

private:
    int m_fd = -1;
    bool m_hungUp = false;
    TWakeEvent m_cancel;
};

} // namespace platform
