#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The device-monitor modes of the program file and its autorun entry. The process entry calls
// RunDeviceMonitor for "-devicemon", InstallDeviceMonitor for "-installdevicemon" and
// UninstallDeviceMonitor for "-uninstalldevicemon" (the mode being the third argument), before any
// application object exists; each returns the process exit code. The autorun entry is an XDG
// autostart entry, written system-wide when permitted, else for the user.

// 1 when a monitor already runs; otherwise the event loop's exit code.
int RunDeviceMonitor(int argc, char** argv);
bool IsDeviceMonitorRunning();
// 0 when the running monitor was asked to end; 1 when none runs; 255 when its marker holds 0 or a
// process that is not this program of this user.
int KillDeviceMonitor();
int InstallDeviceMonitor(int argc, char** argv);
bool IsDeviceMonitorInstalled();
int UninstallDeviceMonitor(int argc, char** argv);
// Run the install or uninstall mode with administrator rights: directly when this process has
// them, else through app.ini's "ElevationCommand" (pkexec by default). After an install that
// succeeded the monitor is started for the current user; after an uninstall that succeeded this
// process ends the user's running monitor, which the elevated run cannot reach. Both return 0 at
// once; finished, when given, gets whether the uninstall ran, on the caller's thread (at once
// when no command could be made).
int InstallDeviceMonitorElevated();
int UninstallDeviceMonitorElevated(std::function<void(bool)> finished = {});

// The parts above, for tests and the settings page.
namespace devicemonitor {
// The Exec value that starts the program file in the monitor mode: the quoted path, an empty quoted
// argument and "-devicemon", quoted as the desktop-entry format wants; empty for a path it cannot hold.
QString ExecLine(const QString& programPath);
QString EntryText(const QString& applicationName, const QString& programPath);
// Where the entry goes: system-wide ($TAVELO_TEST_SYSTEM_AUTOSTART_DIR stands in for
// /etc/xdg/autostart) and the user's ($XDG_CONFIG_HOME/autostart).
QString SystemAutostartDir();
QString UserAutostartDir();
// The command for an elevated run of the program file in a mode.
QStringList ElevatedCommand(const QString& programPath, const QString& mode, bool isAdministrator,
                            const QString& configuredCommand);
} // namespace devicemonitor
