#include "tests/ui/TWindowPenRig.h"

#include "device/TDeviceInfo.h"
#include "device/TDeviceManager.h"
#include "device/TZAVDeviceProcessor.h"
#include "library/TLoginManager.h"
#include "tests/ui/TRecordingPage.h"
#include "ui/TCenterWidget.h"
#include "ui/TMainWindow.h"
#include "ui/TMenuWidget.h"

#include <QSignalSpy>
#include <QTest>

namespace {
const int kArrival = 0;
const int kRemoval = 1;

EDeviceStatus Device()
{
    return TDeviceManager::Instance()->GetDeviceStatus();
}

ELoginStatus Login()
{
    return TLoginManager::Instance()->GetLoginStatus();
}
} // namespace

TWindowPenRig::TWindowPenRig(std::string serial) : m_serial(std::move(serial)) {}

// Defined here, where TMainWindow is a complete type, as unique_ptr needs to delete it.
TWindowPenRig::~TWindowPenRig() = default;

QString TWindowPenRig::PenId() const
{
    TFakePenTable::TPen pen;
    pen.serial = m_serial;
    return TDeviceInfo::FromInfoBlock(TFakePenTable::InfoBlock(pen).data()).GetDeviceId();
}

bool TWindowPenRig::StartHub()
{
    m_hub = TFakeDeviceHub::StartServing(m_pens.Handler());
    return m_hub != nullptr;
}

void TWindowPenRig::StopHub()
{
    m_hub.reset();
}

bool TWindowPenRig::Open(ELoginStatus login)
{
    m_window = std::make_unique<TMainWindow>();
    TRecordingPage::RegisterAll(m_window->CenterWidget());
    m_window->show();
    // The spy must exist before StartLogin, or an early InitDone would be missed.
    QSignalSpy linkUp(TDeviceManager::Instance()->GetProcessor(), &TZAVDeviceProcessor::InitDone);
    // The device link starts once per process.
    static bool started = false;
    m_window->MenuWidget()->StartLogin();
    if (!QTest::qWaitFor([&] { return Login() == login; }, 8000))
        return false;
    if (!started && !QTest::qWaitFor([&] { return !linkUp.isEmpty(); }, 15000))
        return false;
    started = true;
    return true;
}

void TWindowPenRig::CloseWindow()
{
    m_window.reset();
}

bool TWindowPenRig::Plug()
{
    // A repeated Plug must not add the pen to the table twice.
    if (!m_inTable)
        m_pens.Add({m_serial, 'E'});
    m_inTable = true;
    // The event is repeated up to 30 times, 300 ms apart (about 9 s), since one sent before the
    // link listens would be lost.
    for (int i = 0; i < 30 && Device() == DeviceDisconnected; ++i) {
        m_hub->Publish(TFakeDeviceHub::DeviceEvent(kArrival, 'E', m_serial, m_serial));
        QTest::qWaitFor([] { return Device() != DeviceDisconnected; }, 300);
    }
    return Device() != DeviceDisconnected;
}

bool TWindowPenRig::Pull()
{
    // Read before the removal, which changes the status that decides below whether there is a
    // token answer to wait for.
    const ELoginStatus before = Login();
    m_pens.Remove(m_serial);
    m_inTable = false;
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(kRemoval, 'E', m_serial, m_serial));
    if (!QTest::qWaitFor([] { return Device() == DeviceDisconnected; }, 15000))
        return false;
    if (before != LoginAnonymousPen && before != LoginAccountPen)
        return true;
    // The bar asks for a token without the pen. Its answer must reach this window: the token
    // manager outlives it, and a later window's requester may get the same address.
    return QTest::qWaitFor([] { return Login() == LoginAnonymous || Login() == LoginAccount; }, 15000);
}
