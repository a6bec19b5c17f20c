/*
 * Finds the dongle's tty, opens it and moves raw bytes through it, with no knowledge of packet
 * limits on the reading side. SetupDonglePort hands out a device only once its port is open, while
 * reads and writes on a closed port do nothing to it.
 */
#include "devicehub/transport/SerialDevice.h"

#include "devicehub/DeviceHubLog.h"
#include "devicehub/transport/PacketDump.h"
#include "platform/DeviceDiscovery.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace devicehub {
namespace {

constexpr uint16_t kDongleVendor = 0x10C4;
constexpr uint16_t kDongleProduct = 0xEA60;

std::string DonglePath()
{
    const char* testTty = std::getenv("TAVELO_TEST_DONGLE_TTY");
    // A variable that is set but empty counts as unset.
    if (testTty && *testTty)
        return testTty;
    return platform::FindUsbSerialTty(kDongleVendor, kDongleProduct);
}

} // namespace

int SerialDevice::OpenDonglePort()
{
    if (m_port.IsOpen())
        return -1;
    const std::string path = DonglePath();
    if (path.empty())
        return -1;
    if (!m_port.Open(path)) {
        // Nothing may come between Open and this call, or errno could change.
        LogOpenFailureOnce("OpenDonglePort", path, errno);
        return -1;
    }
    ForgetOpenFailure(path);
    m_path = path;
    WriteLog("OpenDonglePort %s", path.c_str());
    return 0;
}

int SerialDevice::ReadDongleBytes(uint8_t* buffer, std::size_t* count)
{
    // The capacity must be saved before *count is cleared, since one variable carries both.
    const std::size_t capacity = *count;
    *count = 0;
    if (!m_port.IsOpen() || !buffer || capacity == 0)
        return 0;
    const int queued = m_port.QueuedBytes();
    // Asks for at least one byte even when none is queued, and never more than fits: 0 queued asks
    // for 1, and 300 queued with capacity 128 asks for 128.
    const std::size_t wanted = std::min(static_cast<std::size_t>(std::max(queued, 1)), capacity);
    if (m_port.Read(buffer, wanted, count) == platform::EReadResult::Data)
        return 1;
    return m_port.HungUp() ? -1 : 0;
}

void SerialDevice::DongleWriteBytes(const uint8_t* bytes, std::size_t length)
{
    // The trace comes before the port check, so a packet is dumped even when the port is closed.
    DumpSentPacket(bytes, length);
    if (m_port.IsOpen() && length > 0 && !m_port.WriteAll(bytes, length))
        WriteLog("DongleWriteBytes %zu bytes Fail", length);
}

std::unique_ptr<SerialDevice> SetupDonglePort()
{
    auto device = std::make_unique<SerialDevice>();
    if (device->OpenDonglePort() != 0)
        return nullptr;
    return device;
}

} // namespace devicehub
