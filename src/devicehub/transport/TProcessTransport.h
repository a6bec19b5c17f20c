#pragma once

#include "devicehub/transport/TZAVDeviceSLPComm.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devicehub {

// The one HID or dongle transport of the process, made on first use and kept open for the rest of
// the run (one that fails to open is destroyed at once; the next use tries again), and the serial
// read from its pen last.
class TProcessTransport
{
public:
    using TFactory = std::function<std::unique_ptr<TZAVDeviceSLPComm>()>;

    TProcessTransport(uint8_t openKey, TFactory factory);

    TZAVDeviceSLPComm* Get();
    // Asks the pen for its device information once; a non-empty serial is appended with "\n" to
    // list (31 characters at most in all) and remembered. 1 when the pen answered, else 0.
    int ReadSerial(std::string* list);
    // 0 when serial equals the serial read last, else -3 (also when none was read).
    int IsSerial(const std::string& serial) const;
    // The node the transport holds open; empty without one.
    std::string Node() const;
    // Its node went away: exchanges on the transport fail from now on (see Abandon).
    void Abandon();
    // The transport found its node dead by itself.
    bool Lost() const;
    // Lets go of the transport (its node went away); the next Get opens a new one, whatever became
    // of the old. One that devices still hold is abandoned and kept, dead, until the end of the run.
    void Close(bool stillUsed = false);

private:
    const uint8_t m_openKey;
    const TFactory m_factory;
    mutable std::mutex m_mutex;
    std::unique_ptr<TZAVDeviceSLPComm> m_transport;
    std::vector<std::unique_ptr<TZAVDeviceSLPComm>> m_abandoned;
    std::string m_serial;
};

// Runs when a transport finds its node dead by itself (from the transport's reader thread, which
// must not be waited for there); null for none.
void SetTransportLostHook(std::function<void()> hook);
void NotifyTransportLost();

} // namespace devicehub
