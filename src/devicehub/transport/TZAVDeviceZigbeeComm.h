#pragma once

#include "devicehub/transport/SerialDevice.h"
#include "devicehub/transport/TZAVDeviceSLPComm.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace devicehub {

// The pen behind the wireless serial dongle. Every data packet waits 800 ms before it goes out and
// 800 ms for its acknowledgement; a read thread hands what arrives to the link. Key 1 once open.
class TZAVDeviceZigbeeComm : public TZAVDeviceSLPComm
{
public:
    static constexpr int kAckTimeoutMs = 800;

    explicit TZAVDeviceZigbeeComm(platform::TClock& clock = platform::SystemClock());
    ~TZAVDeviceZigbeeComm() override;
    std::string Node() const override { return m_port ? m_port->Path() : std::string(); }
    // Ends the reader and closes the port (the node keeps its name for the logs).
    void Abandon() override;
    bool Lost() const override { return m_lost; }

private:
    void ReadBytes();

    std::unique_ptr<SerialDevice> m_port;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_lost{false};
    std::mutex m_abandonMutex;
    std::thread m_reader;
};

// The process-wide dongle transport, made on first use; none when it cannot be opened.
TZAVDeviceZigbeeComm* GetDongleTransport();
// The serial of the pen behind the dongle, appended with "\n" to list; 1 when it answered.
int ReadDongleSerial(std::string* list);
// 0 when serial equals the serial ReadDongleSerial read last, else -3.
int IsDongleSerial(const std::string& serial);
// The node the dongle transport holds open (empty without one), and its end: the next use opens
// the dongle afresh. Close only what no device uses any more.
std::string DongleTransportNode();
void CloseDongleTransport();
class TProcessTransport;
TProcessTransport& DongleProcessTransport();

} // namespace devicehub
