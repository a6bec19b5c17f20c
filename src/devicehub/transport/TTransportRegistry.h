#pragma once

#include "devicehub/transport/TZAVDeviceComm.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace devicehub {

// Transports by key, each with the number of devices that use it. A drive-letter transport is
// destroyed with its last user; the HID and dongle transports live for the whole run and only
// leave the registry. Results are the registry's int codes.
class TTransportRegistry
{
public:
    // Makes the transport for a key: 0 made; 3 could not be opened; 4 no transport has that key.
    using TCreator = std::function<int(uint8_t key, TZAVDeviceComm** transport)>;

    explicit TTransportRegistry(TCreator creator);
    ~TTransportRegistry();
    TTransportRegistry(const TTransportRegistry&) = delete;
    TTransportRegistry& operator=(const TTransportRegistry&) = delete;

    // 0 with *transport set (shared, count raised); 5 when none could be made.
    int Acquire(uint8_t key, TZAVDeviceComm** transport);
    // 0 with *transport cleared; 4 when there is none or it is not registered.
    int Release(TZAVDeviceComm** transport);
    int UseCount(uint8_t key) const;
    // The HID or dongle transport of this key left with its node: the next Acquire makes a new one,
    // while those who still hold the old keep it (their Release then finds nothing).
    void Forget(uint8_t key);

private:
    struct TEntry {
        TZAVDeviceComm* transport = nullptr;
        int count = 0;
    };

    const TCreator m_creator;
    mutable std::mutex m_mutex;
    std::map<uint8_t, TEntry> m_entries;
};

// A transport for the pen's drive, built by the drive transport; kept only when its key came out
// equal to the letter (the volume opened).
using TDriveTransportFactory = std::function<std::unique_ptr<TZAVDeviceComm>(char letter)>;
void SetDriveTransportFactory(TDriveTransportFactory factory);

// The process-wide registry and its creator: key 0 the HID transport, 1 the dongle, 'A' to 'Z' a
// new drive transport (the caller owns it).
int CreateTransport(uint8_t key, TZAVDeviceComm** transport);
int AcquireTransport(uint8_t key, TZAVDeviceComm** transport);
int ReleaseTransport(TZAVDeviceComm** transport);
// The number of devices that use the transport with this key.
int TransportUseCount(uint8_t key);
void ForgetTransport(uint8_t key);
// The HID (dongle) transport when the serial of its pen equals serial in the first 13
// characters: 0 with *transport acquired, else 5.
int FindHidTransport(const std::string& serial, TZAVDeviceComm** transport);
int FindDongleTransport(const std::string& serial, TZAVDeviceComm** transport);

} // namespace devicehub
