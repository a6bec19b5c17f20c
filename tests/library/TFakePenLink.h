#pragma once

#include "tests/device/TFakeDeviceHub.h"
#include "tests/device/TFakePenTable.h"

#include <memory>
#include <string>

// The real device manager's link to a stand-in devicehub with one pen on drive E.
class TFakePenLink
{
public:
    // Starts the hub, initialises the device link and waits until the pen is connected.
    bool Connect(const std::string& serial);
    void Stop() { m_hub.reset(); }

private:
    std::unique_ptr<TFakePenTable> m_pens;
    std::unique_ptr<TFakeDeviceHub> m_hub;
};
