#pragma once

#include <QJsonObject>

#include <memory>
#include <string>

class TFakeDeviceHub;
class TMainWindow;

// The page tests' window: alice's remembered account logged in by the menu bar, and her pen on
// drive E of a stand-in devicehub made ready by the bar's checks (login status 5).
namespace TAliceWindow {
// The account stand-in's tables with the pen bound to alice.
QJsonObject Accounts(const std::string& pen);
// Makes the window (1220 x 732) and waits until alice and her pen are ready; null on failure.
std::unique_ptr<TMainWindow> Open(TFakeDeviceHub& hub, const std::string& pen);
// Arrival events until the device link has taken the pen; then waits for the ready pen.
bool PenArrives(TFakeDeviceHub& hub, const std::string& pen);
// Ends the process-wide objects the window's managers made, in order.
void ShutdownManagers();
} // namespace TAliceWindow
