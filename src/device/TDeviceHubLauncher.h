#pragma once

#include <string>

// Starts devicehub for the device link: a fresh copy of the program from the program folder goes
// to "devicehub" in the private runtime folder (0700, links refused) and runs there detached, in a
// session of its own, its output in "devicehub.out" beside it. A copy that fails is a failed start,
// never a run of whatever lies there. The ready marker is devicehub's ready event.
class TDeviceHubLauncher
{
public:
    static std::string ProgramDir();
    static std::string CopyFolder();

    // Copies and starts; false with the reason in *error.
    static bool Start(std::string* error);
    // Waits up to 3000 ms for the ready event to exist and up to 3000 ms more for it to be set;
    // false with the log text of the step that failed. Abort of the client ends the wait.
    static bool WaitReady(std::string* error);
};
