#pragma once

#include "devicehub/transport/TZAVDeviceSLPComm.h"
#include "platform/THidDevice.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace devicehub {

// The pen's HID interface (vendor 0x1916, product 0x0998, interface 0): packets go out cut into
// output reports with report id 0, 5 ms apart; a read thread hands the input reports to the link.
// Key 0 once open.
class TZAVDeviceHIDComm : public TZAVDeviceSLPComm
{
public:
    static constexpr int kAckTimeoutMs = 200;

    explicit TZAVDeviceHIDComm(platform::TClock& clock = platform::SystemClock());
    ~TZAVDeviceHIDComm() override;
    std::string Node() const override { return m_device ? m_node : std::string(); }
    // Ends the reader and closes the interface.
    void Abandon() override;

private:
    void WriteReports(const uint8_t* bytes, std::size_t length);
    void ReadReports();

    std::string m_node;
    std::unique_ptr<platform::THidDevice> m_device;
    platform::TClock& m_clock;
    std::atomic<bool> m_stop{false};
    std::mutex m_abandonMutex;
    std::thread m_reader;
};

// The pen's HID interface, or none; *node (may be null) gets its node. With TAVELO_TEST_HID_SOCKET
// set, the test socket it names.
std::unique_ptr<platform::THidDevice> OpenHidDevice(std::string* node = nullptr);
// The process-wide HID transport, made on first use; none when it cannot be opened.
TZAVDeviceHIDComm* GetHidTransport();
// The serial of the pen on the HID transport, appended with "\n" to list; 1 when it answered.
int ReadHidSerial(std::string* list);
// 0 when serial equals the serial ReadHidSerial read last, else -3.
int IsHidSerial(const std::string& serial);
// The node the HID transport holds open (empty without one), and its end: the next use opens the
// interface afresh. Close only what no device uses any more.
std::string HidTransportNode();
void CloseHidTransport();
class TProcessTransport;
TProcessTransport& HidProcessTransport();

} // namespace devicehub
