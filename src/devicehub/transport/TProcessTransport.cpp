/*
 * Opens one transport on demand, hands out plain pointers to it and remembers the serial its pen
 * reported last. The object keeps ownership; its mutex guards the transport, the serial and the
 * abandoned ones, but is not held while the pen is being asked. A separate process-wide hook with
 * a mutex of its own passes on the news of a dead node.
 */
#include "devicehub/transport/TProcessTransport.h"

#include "devicehub/transport/ZavDeviceInfo.h"

#include <algorithm>
#include <vector>

namespace devicehub {
namespace {

constexpr int kInfoReplyCapacity = 2048;
constexpr std::size_t kSerialListLimit = 31;
const uint8_t kInfoFrame[4] = {0x04, 0x00, 0x06, 0x00};

std::mutex& LostHookMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& LostHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void SetTransportLostHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(LostHookMutex());
    LostHook() = std::move(hook);
}

void NotifyTransportLost()
{
    // The hook runs with this mutex held, so it must not call SetTransportLostHook or
    // NotifyTransportLost itself: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(LostHookMutex());
    if (LostHook())
        LostHook()();
}

TProcessTransport::TProcessTransport(uint8_t openKey, TFactory factory)
    : m_openKey(openKey), m_factory(std::move(factory))
{
}

TZAVDeviceSLPComm* TProcessTransport::Get()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_transport) {
        m_transport = m_factory();
        if (m_transport && m_transport->Key() != m_openKey)
            m_transport.reset();
    }
    return m_transport.get();
}

int TProcessTransport::ReadSerial(std::string* list)
{
    {
        // The old serial goes first, so that IsSerial matches nothing after a failed read. The
        // lock ends before Get, which takes the same mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_serial.clear();
    }
    TZAVDeviceSLPComm* transport = Get();
    if (!transport)
        return 0;
    std::vector<uint8_t> reply(kInfoReplyCapacity);
    int length = 0;
    if (!transport->Exchange(sizeof(kInfoFrame), kInfoFrame, &length, reply.data(), kInfoReplyCapacity))
        return 0;
    ZavDeviceInfo info;
    ParseDeviceInfo(reply.data(), static_cast<std::size_t>(length), &info);
    const std::string serial(info.serial);
    if (!serial.empty()) {
        // The cap counts what list already holds: with 20 characters in it 11 more fit, line break
        // included, and from 31 on nothing is added.
        if (list)
            list->append((serial + "\n").substr(0, kSerialListLimit - std::min(list->size(), kSerialListLimit)));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_serial = serial;
    }
    return 1;
}

std::string TProcessTransport::Node() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transport ? m_transport->Node() : std::string();
}

void TProcessTransport::Abandon()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_transport)
        m_transport->Abandon();
}

bool TProcessTransport::Lost() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transport && m_transport->Lost();
}

void TProcessTransport::Close(bool stillUsed)
{
    // Declared outside the locked block, so that a transport nobody holds is destroyed only after
    // the mutex is released.
    std::unique_ptr<TZAVDeviceSLPComm> closing;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        closing = std::move(m_transport);
        m_serial.clear();
        if (closing && stillUsed) {
            closing->Abandon();
            // Keeping the object alive keeps the pointers that Get handed out valid.
            m_abandoned.push_back(std::move(closing));
        }
    }
}

int TProcessTransport::IsSerial(const std::string& serial) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_serial.empty() && serial == m_serial ? 0 : -3;
}

} // namespace devicehub
