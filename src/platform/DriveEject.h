#pragma once

#include <chrono>
#include <functional>

namespace platform {

enum class EEjectOutcome {
    Ejected,        // unmounted and the medium ejected
    ReadyToRemove,  // unmounted (or a test folder), the medium stays in
    Failed          // still mounted, or not a present removable drive
};

// Unmounts a removable drive, retrying 20 times 250 ms apart while it is busy, then allows medium
// removal and ejects the medium of its disk. A test drive (TAVELO_TEST_DRIVES) is left as it is and
// reported ready to remove.
EEjectOutcome EjectRemovableDrive(char letter);

// Runs attempt (0 or an errno value) until it gives 0, an error other than EBUSY, or attempts runs
// out, pausing between tries; true when it gave 0.
bool RetryWhileBusy(const std::function<int()>& attempt, int attempts, std::chrono::milliseconds pause);

} // namespace platform
