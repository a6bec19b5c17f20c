/*
 * Shares transports between devices by counting users per key. Acquire makes a transport through
 * the creator when its key is new, and Release removes the entry with the last user. Ownership
 * depends on the key: drive letters belong to the registry, which deletes them, while keys 0 and 1
 * are borrowed. The free functions work on one process-wide registry whose creator is
 * CreateTransport, and the Find functions first compare the serial of the connected pen.
 */
#include "devicehub/transport/TTransportRegistry.h"

#include "device/ipc/IpcLink.h"
#include "devicehub/transport/TZAVDeviceHIDComm.h"
#include "devicehub/transport/TZAVDeviceZigbeeComm.h"

namespace devicehub {
namespace {

using ipc::kSerialLength;

bool IsDriveKey(uint8_t key)
{
    return key >= 'A' && key <= 'Z';
}

std::mutex& FactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

TDriveTransportFactory& DriveFactory()
{
    static TDriveTransportFactory factory;
    return factory;
}

TTransportRegistry& ProcessRegistry()
{
    // Built on first use, which the language makes safe when several threads arrive together.
    static TTransportRegistry registry(&CreateTransport);
    return registry;
}

int FindPenTransport(int (*readSerial)(std::string*), uint8_t key, const std::string& serial,
                     TZAVDeviceComm** transport)
{
    std::string list;
    if (readSerial(&list) != 1)
        return 5;
    // Only the first line is the serial; without a line break the whole text is taken.
    const std::string penSerial = list.substr(0, list.find('\n'));
    // An empty serial is refused first, because it would equal an empty one asked for.
    if (penSerial.empty() || penSerial.compare(0, kSerialLength, serial, 0, kSerialLength) != 0)
        return 5;
    return AcquireTransport(key, transport);
}

} // namespace

TTransportRegistry::TTransportRegistry(TCreator creator) : m_creator(std::move(creator)) {}

TTransportRegistry::~TTransportRegistry()
{
    // Deletes drive transports even if their count is above 0, so no device may use one after
    // this.
    for (auto& entry : m_entries)
        if (IsDriveKey(entry.first))
            delete entry.second.transport;
}

int TTransportRegistry::Acquire(uint8_t key, TZAVDeviceComm** transport)
{
    if (!transport)
        return 5;
    // Held while the creator runs, so two threads asking for one key cannot both make a transport.
    // The creator must therefore not call back into this registry.
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        TZAVDeviceComm* created = nullptr;
        if (m_creator(key, &created) != 0 || !created)
            return 5;
        // Starts at 0 because the line below counts the first user like every later one.
        found = m_entries.emplace(key, TEntry{created, 0}).first;
    }
    ++found->second.count;
    *transport = found->second.transport;
    return 0;
}

int TTransportRegistry::Release(TZAVDeviceComm** transport)
{
    if (!transport || !*transport)
        return 4;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The key comes from the object itself, so the pointer must still refer to a living transport.
    const uint8_t key = (*transport)->Key();
    const auto found = m_entries.find(key);
    // After Forget, the key may already belong to a newer transport. Comparing pointers keeps a
    // release of the old one from lowering the new one's count.
    if (found == m_entries.end() || found->second.transport != *transport)
        return 4;
    // With two users, the first release leaves 1 and the transport stays; the second reaches 0 and
    // removes it.
    if (--found->second.count <= 0) {
        if (IsDriveKey(key))
            delete found->second.transport;
        m_entries.erase(found);
    }
    *transport = nullptr;
    return 0;
}

int TTransportRegistry::UseCount(uint8_t key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(key);
    return found == m_entries.end() ? 0 : found->second.count;
}

void TTransportRegistry::Forget(uint8_t key)
{
    // For a drive letter the entry is what owns the transport; erasing it here would leave nobody
    // to delete the object.
    if (IsDriveKey(key))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(key);
}

void SetDriveTransportFactory(TDriveTransportFactory factory)
{
    std::lock_guard<std::mutex> lock(FactoryMutex());
    DriveFactory() = std::move(factory);
}

int CreateTransport(uint8_t key, TZAVDeviceComm** transport)
{
    *transport = nullptr;
    if (key == 0)
        *transport = GetHidTransport();
    else if (key == 1)
        *transport = GetDongleTransport();
    else if (IsDriveKey(key)) {
        std::unique_ptr<TZAVDeviceComm> drive;
        {
            // The factory is called under this mutex and must not set a new factory itself.
            std::lock_guard<std::mutex> lock(FactoryMutex());
            if (DriveFactory())
                drive = DriveFactory()(static_cast<char>(key));
        }
        // A transport with another key is not released, so the unique_ptr destroys it on leaving
        // the block and the result is 3.
        if (drive && drive->Key() == key)
            *transport = drive.release();
    } else {
        return 4;
    }
    return *transport ? 0 : 3;
}

int AcquireTransport(uint8_t key, TZAVDeviceComm** transport)
{
    return ProcessRegistry().Acquire(key, transport);
}

int ReleaseTransport(TZAVDeviceComm** transport)
{
    return ProcessRegistry().Release(transport);
}

int TransportUseCount(uint8_t key)
{
    return ProcessRegistry().UseCount(key);
}

void ForgetTransport(uint8_t key)
{
    ProcessRegistry().Forget(key);
}

int FindHidTransport(const std::string& serial, TZAVDeviceComm** transport)
{
    return FindPenTransport(&ReadHidSerial, 0, serial, transport);
}

int FindDongleTransport(const std::string& serial, TZAVDeviceComm** transport)
{
    return FindPenTransport(&ReadDongleSerial, 1, serial, transport);
}

} // namespace devicehub
