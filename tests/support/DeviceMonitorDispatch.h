#pragma once

// Test programs that stand in for the program file when the device-monitor functions start
// QCoreApplication::applicationFilePath() in a mode: the three mode arguments are dispatched the
// way the program's entry does it, before any application object exists. True when argv named a
// mode; *exitCode then holds the mode's result.
bool DispatchDeviceMonitorMode(int argc, char** argv, int* exitCode);
