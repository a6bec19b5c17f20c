/*
 * Brings up the real main window with an account logged in and a pen attached, by seeding the
 * login manager and publishing arrival events through a fake device hub. Accounts and Open belong
 * together: the server data binds the pen to u-alice, the id that Open gives the current user, and
 * both must be given the same pen string. ShutdownManagers ends the process-wide managers
 * afterwards.
 */
#include "tests/ui/TAliceWindow.h"

#include "app/THttpRequestManager.h"
#include "device/TDeviceManager.h"
#include "device/TZAVDeviceProcessor.h"
#include "device/ipc/EZAVDeviceEvent.h"
#include "library/TCloudGoodsManager.h"
#include "library/THttpDownloadManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLoginManager.h"
#include "library/TPayRecordManager.h"
#include "library/TTokenManager.h"
#include "library/TUserDeviceBindManager.h"
#include "library/TUserRecordManager.h"
#include "library/TZavDownloadManager.h"
#include "library/TZavGoodsInfoManager.h"
#include "player/TPlayerManager.h"
#include "tests/device/TFakeDeviceHub.h"
#include "tests/device/TFakePenTable.h"
#include "tests/library/TAccountRig.h"
#include "ui/TMainWindow.h"

#include <QSignalSpy>
#include <QtTest>

QJsonObject TAliceWindow::Accounts(const std::string& pen)
{
    QJsonObject accounts = TAccountRig::Accounts();
    const std::vector<std::uint8_t> block = TFakePenTable::InfoBlock({pen, 'E'});
    // The key is the id that TDeviceInfo itself derives from the fake info block, so it follows
    // any change in that derivation.
    accounts.insert(L("pens"), QJsonObject{{TDeviceInfo::FromInfoBlock(block.data()).GetDeviceId(), L("u-alice")}});
    return accounts;
}

std::unique_ptr<TMainWindow> TAliceWindow::Open(TFakeDeviceHub& hub, const std::string& pen)
{
    TUserInfo alice = TAccountRig::User("alice", "alice-pw");
    // Set before the window is made, because nothing below asks for the login; Open just waits for
    // it to happen.
    alice.rememberPassword = true;
    alice.autoLogin = true;
    alice.userId = L("u-alice");
    TLoginManager::Instance()->SetCurrentUser(alice);
    // Attached before the window exists, so an InitDone emitted while it is being built still
    // counts in the later wait.
    QSignalSpy linked(TDeviceManager::Instance()->GetProcessor(), &TZAVDeviceProcessor::InitDone);
    auto window = std::make_unique<TMainWindow>();
    window->resize(1220, 732);
    window->show();
    // Each wait starts only when the one before it succeeded: the login, then the device link,
    // then the pen.
    const bool ready = QTest::qWaitFor([] { return TLoginManager::Instance()->GetLoginStatus() == LoginAccount; },
                                       15000)
                       && QTest::qWaitFor([&linked] { return !linked.isEmpty(); }, 20000) && PenArrives(hub, pen);
    // On failure the window is destroyed on return and the caller gets null.
    return ready ? std::move(window) : nullptr;
}

bool TAliceWindow::PenArrives(TFakeDeviceHub& hub, const std::string& pen)
{
    TDeviceManager* devices = TDeviceManager::Instance();
    // The arrival is repeated while the status stays DeviceDisconnected, so one event that nobody
    // picked up does no harm: at most 60 tries 300 ms apart, about 18 seconds.
    for (int i = 0; i < 60 && devices->GetDeviceStatus() == DeviceDisconnected; ++i) {
        hub.Publish(TFakeDeviceHub::DeviceEvent(int(EZAVDeviceEvent::Arrival), 'E', pen, pen));
        QTest::qWait(300);
    }
    return QTest::qWaitFor(
        [devices] {
            // DeviceReady alone would not tell an account login from an anonymous one, so the
            // login status is checked too.
            return devices->GetDeviceStatus() == DeviceReady
                   && TLoginManager::Instance()->GetLoginStatus() == LoginAccountPen;
        },
        15000);
}

void TAliceWindow::ShutdownManagers()
{
    TZavDownloadManager::Shutdown();
    TZavGoodsInfoManager::Shutdown();
    THttpDownloadManager::Shutdown();
    TPlayerManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    TCloudGoodsManager::Shutdown();
    TPayRecordManager::Shutdown();
    TUserDeviceBindManager::Shutdown();
    TTokenManager::Shutdown();
    TLoginManager::Shutdown();
    TUserRecordManager::Shutdown();
    TDeviceManager::Shutdown();
    THttpRequestManager::Shutdown();
}
