#include "devicehub/transport/TZAVDeviceZigbeeComm.h"

#include "devicehub/DeviceHubLog.h"
#include "devicehub/transport/TProcessTransport.h"

namespace devicehub {
namespace {

// After a failed read (the adapter or the other end went away) the reader tries again this late.
constexpr int kReadRetryMs = 200;

TProcessTransport& DongleTransport()
{
    static TProcessTransport transport(1, [] { return std::make_unique<TZAVDeviceZigbeeComm>(); });
    return transport;
}

} // namespace

TZAVDeviceZigbeeComm::TZAVDeviceZigbeeComm(platform::TClock& clock)
    : TZAVDeviceSLPComm(clock), m_port(SetupDonglePort())
{
    if (!m_port)
        return;
    SerialDevice* port = m_port.get();
    const auto writer = [port](const uint8_t* bytes, std::size_t length) { port->DongleWriteBytes(bytes, length); };
    if (Link().SlpOpen(writer, kAckTimeoutMs, true) != 0)
        return;
    m_reader = std::thread(&TZAVDeviceZigbeeComm::ReadBytes, this);
    SetKey(1);
}

TZAVDeviceZigbeeComm::~TZAVDeviceZigbeeComm()
{
    m_stop = true;
    if (m_port)
        m_port->CancelRead();
    if (m_reader.joinable())
        m_reader.join();
    Link().SlpClose();
    m_port.reset();
}

void TZAVDeviceZigbeeComm::ReadBytes()
{
    uint8_t buffer[SerialDevice::kReadCapacity];
    bool failing = false;
    while (!m_stop) {
        std::size_t count = sizeof(buffer);
        if (m_port->ReadDongleBytes(buffer, &count) == 1) {
            failing = false;
            if (count > 0)
                Link().SlpOnBytes(buffer, count);
            continue;
        }
        if (m_stop)
            return;
        if (!failing)
            WriteLog("TZAVDeviceZigbeeComm read Fail");
        failing = true;
        if (m_port->WaitCancelled(kReadRetryMs))
            return;
    }
}

TZAVDeviceZigbeeComm* GetDongleTransport()
{
    return static_cast<TZAVDeviceZigbeeComm*>(DongleTransport().Get());
}

int ReadDongleSerial(std::string* list)
{
    return DongleTransport().ReadSerial(list);
}

int IsDongleSerial(const std::string& serial)
{
    return DongleTransport().IsSerial(serial);
}

std::string DongleTransportNode()
{
    return DongleTransport().Node();
}

void CloseDongleTransport()
{
    DongleTransport().Close();
}

} // namespace devicehub
