/*
 * Carries link packets to and from the pen over its HID interface. The constructor opens the node,
 * opens the link with WriteReports as its writer, starts the reader thread and only then sets the
 * key. Outgoing packets are cut into fixed-size reports; the reader passes incoming bytes to the
 * link until a read is cancelled or fails. The free functions reach one shared instance through a
 * process transport.
 */
#include "devicehub/transport/TZAVDeviceHIDComm.h"

#include "devicehub/DeviceHubLog.h"
#include "devicehub/transport/PacketDump.h"
#include "devicehub/transport/TProcessTransport.h"
#include "platform/DeviceDiscovery.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace devicehub {
namespace {

constexpr uint16_t kPenVendor = 0x1916;
constexpr uint16_t kPenProduct = 0x0998;
constexpr int kPenInterface = 0;
constexpr std::size_t kMaxInputReport = 65;
constexpr std::chrono::milliseconds kReportSpacing(5);

std::unique_ptr<platform::THidDevice> OpenTestSocket(const char* path)
{
    auto device = std::make_unique<platform::THidDevice>();
    if (!device->ConnectTestSocket(path)) {
        WriteLog("OpenHidDevice test socket %s Fail", path);
        return nullptr;
    }
    return device;
}

} // namespace

TProcessTransport& HidProcessTransport()
{
    static TProcessTransport transport(0, [] { return std::make_unique<TZAVDeviceHIDComm>(); });
    return transport;
}

TZAVDeviceHIDComm* GetHidTransport()
{
    return static_cast<TZAVDeviceHIDComm*>(HidProcessTransport().Get());
}

int ReadHidSerial(std::string* list)
{
    return HidProcessTransport().ReadSerial(list);
}

int IsHidSerial(const std::string& serial)
{
    return HidProcessTransport().IsSerial(serial);
}

std::string HidTransportNode()
{
    return HidProcessTransport().Node();
}

void CloseHidTransport()
{
    HidProcessTransport().Close();
}

std::unique_ptr<platform::THidDevice> OpenHidDevice(std::string* node)
{
    const char* testSocket = std::getenv("TAVELO_TEST_HID_SOCKET");
    // An empty value counts as unset, and the search goes on to the real nodes.
    if (testSocket && *testSocket) {
        if (node)
            *node = testSocket;
        return OpenTestSocket(testSocket);
    }
    // A node that will not open is passed over, but a failed read of the ids ends the whole search
    // with no device.
    for (const std::string& candidate : platform::ListHidrawNodes(kPenInterface, kPenVendor, kPenProduct)) {
        auto device = std::make_unique<platform::THidDevice>();
        if (!device->OpenNode(candidate)) {
            LogOpenFailureOnce("OpenHidDevice", candidate, errno);
            continue;
        }
        ForgetOpenFailure(candidate);
        uint16_t vendor = 0, product = 0;
        if (!device->ReadIds(&vendor, &product))
            return nullptr;
        if (vendor == kPenVendor && product == kPenProduct) {
            if (node)
                *node = candidate;
            return device;
        }
    }
    return nullptr;
}

// m_node is declared before m_device, so it is already constructed when OpenHidDevice writes the
// node name into it; swapping the two members would break this.
TZAVDeviceHIDComm::TZAVDeviceHIDComm(platform::TClock& clock)
    : TZAVDeviceSLPComm(clock), m_device(OpenHidDevice(&m_node)), m_clock(clock)
{
    if (!m_device)
        return;
    if (!m_device->ReadReportLengths()) {
        WriteLog("TZAVDeviceHIDComm GetCaps Fail");
        m_device.reset();
        return;
    }
    const auto writer = [this](const uint8_t* bytes, std::size_t length) { WriteReports(bytes, length); };
    if (Link().SlpOpen(writer, kAckTimeoutMs, false) != 0)
        return;
    // Started after the link is open, since the reader may hand it bytes at once.
    m_reader = std::thread(&TZAVDeviceHIDComm::ReadReports, this);
    SetKey(0);
    WriteLog("TZAVDeviceHIDComm Open input %zu output %zu", m_device->InputReportLength(),
             m_device->OutputReportLength());
}

TZAVDeviceHIDComm::~TZAVDeviceHIDComm()
{
    Abandon();
    m_device.reset();
}

void TZAVDeviceHIDComm::Abandon()
{
    // The link is aborted before the mutex is taken, so exchanges in flight need not wait for the
    // reader to be joined.
    TZAVDeviceSLPComm::Abandon();
    std::lock_guard<std::mutex> lock(m_abandonMutex);
    // Set before CancelRead, so a reader between two reads sees it at the loop test. Because of
    // the join below, the reader thread itself must not call Abandon. A second call finds no
    // thread left to join.
    m_stop = true;
    if (m_device)
        m_device->CancelRead();
    if (m_reader.joinable())
        m_reader.join();
    // No writer after this, so the interface can close under nobody.
    Link().SlpClose();
    if (m_device)
        m_device->Close();
}

void TZAVDeviceHIDComm::WriteReports(const uint8_t* bytes, std::size_t length)
{
    DumpSentPacket(bytes, length);
    if (length == 0 || !m_device)
        return;
    const std::size_t reportLength = m_device->OutputReportLength();
    // The first byte of a report is the report id, which leaves the rest for data: with 65-byte
    // reports, 150 bytes go out as 64, 64 and 22.
    const std::size_t piece = reportLength - 1;
    std::vector<uint8_t> report(reportLength);
    for (std::size_t offset = 0; offset < length; offset += piece) {
        m_clock.Sleep(kReportSpacing);
        // Cleared each time, or a short last piece would be followed by bytes of the piece before
        // it.
        std::fill(report.begin(), report.end(), 0);
        const std::size_t n = std::min(piece, length - offset);
        std::memcpy(report.data() + 1, bytes + offset, n);
        if (!m_device->Write(report.data(), report.size()))
            return;
    }
}

void TZAVDeviceHIDComm::ReadReports()
{
    uint8_t report[kMaxInputReport];
    const std::size_t capacity = std::min(m_device->InputReportLength(), kMaxInputReport);
    while (!m_stop) {
        std::size_t received = 0;
        const platform::EReadResult result = m_device->Read(report, capacity, &received);
        if (result == platform::EReadResult::Cancelled)
            return;
        if (result == platform::EReadResult::Failed) {
            // The interface is gone: the reader ends rather than spin on a dead descriptor.
            WriteLog("TZAVDeviceHIDComm read Fail, reader stops");
            return;
        }
        // Byte 0 is not packet data, so a report of one byte has nothing for the link.
        if (received > 1)
            Link().SlpOnBytes(report + 1, received - 1);
    }
}

} // namespace devicehub
