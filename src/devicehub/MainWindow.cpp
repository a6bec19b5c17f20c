#include "devicehub/MainWindow.h"

#include "devicehub/DeviceHubLog.h"
#include "devicehub/IpcCore.h"
#include "devicehub/TDeviceManager.h"
#include "devicehub/TDriveWatch.h"
#include "devicehub/TPenNodeWatch.h"
#include "devicehub/TZAVDeviceUSBComm.h"
#include "devicehub/transport/TProcessTransport.h"
#include "platform/TManualResetEvent.h"
#include "platform/TMessageLoop.h"

#include <thread>

namespace devicehub {
namespace {

using platform::TMessageLoop;

void RunMessageLoop(TMessageLoop& loop, TDriveWatch& drives)
{
    for (;;) {
        int signalNumber = 0;
        switch (loop.Wait(&signalNumber)) {
        case TMessageLoop::EEvent::Close:
        case TMessageLoop::EEvent::Signal:
            // SIGTERM and SIGINT close the program like a posted close.
            WriteLog("MainWindow Get WM_CLOSE");
            return;
        case TMessageLoop::EEvent::MountsChanged:
            drives.Changed();
            break;
        case TMessageLoop::EEvent::Failed:
            WriteLog("MainWindow Message Loop Fail");
            return;
        }
    }
}

} // namespace

int RunMainWindow()
{
    WriteLog("MainWindow begin");
    TMessageLoop loop;
    if (!loop.Open())
        return 1;
    InstallDriveTransports();
    WriteLog("MainWindow Creating IPC Thread...");
    TDriveWatch drives([] {
        TPenNodeWatch::DropLost();
        int unmatched = 0;
        TDeviceManager::UpdateDeviceMap(true, &unmatched);
        return unmatched;
    });
    // A transport whose port died: the drive watch drops it and looks for the pen again.
    SetTransportLostHook([&drives] { drives.Changed(); });
    drives.Start();
    // A replugged HID or dongle pen: its node comes and goes without any mount change.
    TPenNodeWatch nodes([&drives] { drives.Changed(); });
    nodes.Start();
    platform::TManualResetEvent control;
    // After the start scan the drive watch rescans with events, and retries while pens are missed.
    std::thread ipcThread(
        IpcCore, std::ref(control), [&loop] { loop.PostClose(); }, [&drives] { drives.Changed(); });
    control.Set();

    RunMessageLoop(loop, drives);

    WriteLog("MainWindow Terminating...");
    WriteLog("MainWindow Terminating IPC Thread...");
    control.Reset();
    ipcThread.join();
    WriteLog("MainWindow IPC Thread Terminated");
    loop.StopMountWatch();
    nodes.Stop();
    SetTransportLostHook(nullptr);
    drives.Stop();
    WriteLog("MainWindow UnregisterDeviceNotification");
    TDeviceManager::ClearDeviceMap();
    WriteLog("MainWindow TDeviceManager::ClearDeviceMap");
    WriteLog("MainWindow TDeviceManager::Uninitialize");
    WriteLog("MainWindow End");
    return 0;
}

} // namespace devicehub
