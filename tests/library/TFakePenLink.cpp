#include "tests/library/TFakePenLink.h"

#include "device/TDeviceManager.h"
#include "device/TZAVDeviceProcessor.h"
#include "device/ipc/EZAVDeviceEvent.h"

#include <QSignalSpy>
#include <QTest>

bool TFakePenLink::Connect(const std::string& serial)
{
    m_pens = std::make_unique<TFakePenTable>();
    m_pens->Add({serial, 'E'});
    m_hub = TFakeDeviceHub::StartServing(m_pens->Handler());
    if (!m_hub)
        return false;
    TDeviceManager* devices = TDeviceManager::Instance();
    // Attached before Init(), so the signal cannot slip past.
    QSignalSpy done(devices->GetProcessor(), &TZAVDeviceProcessor::InitDone);
    devices->Init();
    if (!QTest::qWaitFor([&] { return !done.isEmpty(); }, 15000)) // emitted on the device thread
        return false;
    // The arrival is published again every 300 ms, up to 30 times or about 9 seconds, until the
    // manager reports the pen.
    for (int i = 0; i < 30 && devices->GetDeviceStatus() != DeviceConnected; ++i) {
        m_hub->Publish(TFakeDeviceHub::DeviceEvent(static_cast<int>(EZAVDeviceEvent::Arrival), 'E', serial, serial));
        QTest::qWait(300);
    }
    return devices->GetDeviceStatus() == DeviceConnected;
}
