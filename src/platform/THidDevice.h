#pragma once

#include "platform/TWakeEvent.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// One HID interface: a hidraw node, or the test backend (a SOCK_SEQPACKET Unix socket carrying one
// report per message, id byte included, whose first message from the server is the report
// descriptor). Reports always carry the report-id byte in front, 0 for a device that numbers no
// reports, as HID capabilities count them. A read waiting for a report can be ended from another
// thread with CancelRead; reads and writes may run on different threads.
class THidDevice
{
public:
    THidDevice() = default;
    ~THidDevice();
    THidDevice(const THidDevice&) = delete;
    THidDevice& operator=(const THidDevice&) = delete;

    bool OpenNode(const std::string& node);
    bool ConnectTestSocket(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

    // Vendor and product id of an open hidraw node; false when they cannot be read.
    bool ReadIds(uint16_t* vendor, uint16_t* product) const;
    // Reads the report descriptor and keeps the report lengths; false when it cannot be read or
    // declares no input or no output report.
    bool ReadReportLengths();
    // The same from descriptor bytes at hand (a node that cannot be asked for them, in tests).
    bool UseReportDescriptor(const uint8_t* descriptor, std::size_t length);
    std::size_t InputReportLength() const { return m_inputLength; }
    std::size_t OutputReportLength() const { return m_outputLength; }

    // One output report, id byte first.
    bool Write(const uint8_t* report, std::size_t length);
    // Waits for one input report and copies at most capacity bytes of it, id byte first.
    EReadResult Read(uint8_t* buffer, std::size_t capacity, std::size_t* received);
    void CancelRead();

private:
    bool ReadDescriptor(std::string* descriptor);

    int m_fd = -1;
    bool m_socket = false;
    bool m_numbered = true;
    std::size_t m_inputLength = 0;
    std::size_t m_outputLength = 0;
    TWakeEvent m_cancel;
};

} // namespace platform
