#pragma once

#include <chrono>
#include <functional>

namespace platform {

enum class EEjectOutcome {
    Ejected,       // unmounted and the medium ejected
    ReadyToRemove, // unmounted (or a test folder), the medium stays in
    Failed         // still mounted, or not a present removable drive
};

// Unmounts a removable drive, retrying 20 times 250 ms apart while it is busy, then allows medium
// removal and ejects the medium of its disk. Where umount2 is refused (it needs root) the drive is
// unmounted and then powered off through udisks2. A test drive (TAVELO_TEST_DRIVES) that is no
// mount point is left as it is and reported ready to remove.
EEjectOutcome EjectRemovableDrive(char letter);

// The unmount of an eject: direct (0 or an errno value, umount2) first; when that is refused
// (EPERM) the service (the same results, udisks2) instead; either retried while busy. True when
// unmounted; *byService tells which one did it.
bool UnmountDrive(const std::function<int()>& direct, const std::function<int()>& service, int attempts,
                  std::chrono::milliseconds pause, bool* byService);

// Runs attempt (0 or an errno value) until it gives 0, an error other than EBUSY, or attempts runs
// out, pausing between tries; true when it gave 0.
bool RetryWhileBusy(const std::function<int()>& attempt, int attempts, std::chrono::milliseconds pause);

} // namespace platform
