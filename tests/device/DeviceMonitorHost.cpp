// Runs the device-monitor modes the way the program's entry dispatches them, for the mode tests.
#include "device/DeviceMonitor.h"
#include "tests/support/DeviceMonitorDispatch.h"

#include <QByteArray>
#include <QCoreApplication>

namespace {

// The settings page's uninstall, its elevated run given the runtime folder argv[3] in place of
// ours, as a run as root has one of its own. 0 when the run succeeded.
int UninstallElevatedElsewhere(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray own = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", argc > 3 ? argv[3] : "");
    int result = -1;
    UninstallDeviceMonitorElevated([&result](bool uninstalled) {
        result = uninstalled ? 0 : 1;
        QCoreApplication::quit();
    });
    // The elevated run has started with its environment: this process goes on with its own.
    qputenv("XDG_RUNTIME_DIR", own);
    if (result < 0)
        app.exec();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    int exitCode = 0;
    if (DispatchDeviceMonitorMode(argc, argv, &exitCode))
        return exitCode;
    if (argc <= 2)
        return 0;
    const QByteArray mode = QByteArray(argv[2]).toLower();
    if (mode == "-uninstallelevated")
        return UninstallElevatedElsewhere(argc, argv);
    return 0;
}
