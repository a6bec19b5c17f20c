#pragma once

#include "library/ELoginStatus.h"
#include "tests/device/TFakeDeviceHub.h"
#include "tests/device/TFakePenTable.h"

#include <QString>

#include <memory>
#include <string>

class TMainWindow;

// The real main window with the real device manager over a stand-in devicehub that knows one
// pen on drive E: the window's bar logs in at start and starts the device link, the pen is
// plugged and pulled by the hub's events, and nobody but the bar moves it on from status 1.
class TWindowPenRig
{
public:
    explicit TWindowPenRig(std::string serial);
    ~TWindowPenRig();

    // The pen's id as the program computes it from its information block.
    QString PenId() const;
    bool StartHub();
    void StopHub();
    // A new window (recording pages) whose bar's login at start has reached `login`, with the
    // device link up. The current user and the stand-in's tables are the test's.
    bool Open(ELoginStatus login);
    TMainWindow* Window() const { return m_window.get(); }
    void CloseWindow();
    bool Plug();
    bool Pull();

private:
    std::string m_serial;
    TFakePenTable m_pens;
    bool m_inTable = false;
    std::unique_ptr<TFakeDeviceHub> m_hub;
    std::unique_ptr<TMainWindow> m_window;
};
