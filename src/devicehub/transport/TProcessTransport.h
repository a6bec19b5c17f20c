#pragma once

#include "devicehub/transport/TZAVDeviceSLPComm.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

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
    // Destroys the transport (its node went away); the next Get opens a new one.
    void Close();

private:
    const uint8_t m_openKey;
    const TFactory m_factory;
    mutable std::mutex m_mutex;
    std::unique_ptr<TZAVDeviceSLPComm> m_transport;
    std::string m_serial;
};

} // namespace devicehub
