/*
 * Maps argv[2] to one of three device-monitor calls and passes its result back through exitCode.
 */
#include "tests/support/DeviceMonitorDispatch.h"

#include "device/DeviceMonitor.h"

#include <QByteArray>

bool DispatchDeviceMonitorMode(int argc, char** argv, int* exitCode)
{
    if (argc <= 2)
        return false;
    // Lower-cased first, so -DeviceMon counts as -devicemon.
    const QByteArray mode = QByteArray(argv[2]).toLower();
    if (mode == "-installdevicemon")
        *exitCode = InstallDeviceMonitor(argc, argv);
    else if (mode == "-uninstalldevicemon")
        *exitCode = UninstallDeviceMonitor(argc, argv);
    else if (mode == "-devicemon")
        *exitCode = RunDeviceMonitor(argc, argv);
    else
        return false;
    return true;
}
