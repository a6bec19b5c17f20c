#include "devicehub/transport/TZAVDeviceZigbeeComm.h"

#include "devicehub/DeviceHubLog.h"
#include "devicehub/transport/TProcessTransport.h"

namespace devicehub {
namespace {

// After a failed read (the adapter or the other end went away) the reader tries again this late.
constexpr int kReadRetryMs = 200;

} // namespace

TProcessTransport& DongleProcessTransport()
{
    static TProcessTransport transport(1, [] { return std::make_unique<TZAVDeviceZigbeeComm>(); });
    return transport;
}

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
    Abandon();
    m_port.reset();
}

void TZAVDeviceZigbeeComm::Abandon()
{
    TZAVDeviceSLPComm::Abandon();
    std::lock_guard<std::mutex> lock(m_abandonMutex);
    m_stop = true;
    if (m_port)
        m_port->CancelRead();
    if (m_reader.joinable())
        m_reader.join();
    // No writer after this, so the port can close under nobody.
    Link().SlpClose();
    if (m_port)
        m_port->Close();
}

void TZAVDeviceZigbeeComm::ReadBytes()
{
    uint8_t buffer[SerialDevice::kReadCapacity];
    bool failing = false;
    while (!m_stop) {
        std::size_t count = sizeof(buffer);
        const int read = m_port->ReadDongleBytes(buffer, &count);
        if (read == 1) {
            failing = false;
            if (count > 0)
                Link().SlpOnBytes(buffer, count);
            continue;
        }
        if (m_stop)
            return;
        if (read < 0) {
            // The adapter was pulled (or its other end closed): nothing will come on this port
            // again, whether or not a removal event tells.
            WriteLog("TZAVDeviceZigbeeComm %s Gone", OneLogLine(m_port->Path()).c_str());
            TZAVDeviceSLPComm::Abandon();
            m_lost = true;
            NotifyTransportLost();
            return;
        }
        if (!failing)
            WriteLog("TZAVDeviceZigbeeComm read Fail");
        failing = true;
        if (m_port->WaitCancelled(kReadRetryMs))
            return;
    }
}

TZAVDeviceZigbeeComm* GetDongleTransport()
{
    return static_cast<TZAVDeviceZigbeeComm*>(DongleProcessTransport().Get());
}

int ReadDongleSerial(std::string* list)
{
    return DongleProcessTransport().ReadSerial(list);
}

int IsDongleSerial(const std::string& serial)
{
    return DongleProcessTransport().IsSerial(serial);
}

std::string DongleTransportNode()
{
    return DongleProcessTransport().Node();
}

void CloseDongleTransport()
{
    DongleProcessTransport().Close();
}

} // namespace devicehub
