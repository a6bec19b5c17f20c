// Runs the device-monitor modes the way the program's entry dispatches them, for the mode tests.
#include "device/DeviceMonitor.h"

#include <QByteArray>

int main(int argc, char** argv)
{
    if (argc <= 2)
        return 0;
    const QByteArray mode = QByteArray(argv[2]).toLower();
    if (mode == "-installdevicemon")
        return InstallDeviceMonitor(argc, argv);
    if (mode == "-uninstalldevicemon")
        return UninstallDeviceMonitor(argc, argv);
    if (mode == "-devicemon")
        return RunDeviceMonitor(argc, argv);
    return 0;
}
