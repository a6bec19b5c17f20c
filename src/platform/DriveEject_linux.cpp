/*
 * Takes a removable drive out of use in a fixed order: look up the letter, open the disk, unmount,
 * then eject. Unmounting tries the system call first and moves to udisks2 when permission is
 * refused, with RetryWhileBusy driving the tries for both. Once the unmount has succeeded, a later
 * failure only changes the outcome from ejected to ready to remove.
 */
#include "platform/DriveEject.h"

#include "platform/DriveLetters.h"
#include "platform/TScsiPassThrough.h"
#include "platform/Udisks_linux.h"

#include <cerrno>
#include <sys/mount.h>
#include <thread>

namespace platform {
namespace {

constexpr int kUnmountAttempts = 20;
constexpr std::chrono::milliseconds kUnmountPause(250);

bool AllowRemovalAndEject(TScsiPassThrough& disk)
{
    const std::uint8_t allowRemoval[6] = {0x1E, 0, 0, 0, 0, 0};   // PREVENT ALLOW MEDIUM REMOVAL, allow
    const std::uint8_t ejectMedium[6] = {0x1B, 0, 0, 0, 0x02, 0}; // START STOP UNIT, LoEj, stop
    // Removal has to be allowed before the eject, since a drive may refuse to eject a locked
    // medium; if the first command fails, the second is not sent.
    return disk.Execute(allowRemoval, sizeof(allowRemoval), TScsiPassThrough::EDirection::None, nullptr, 0, nullptr)
           && disk.Execute(ejectMedium, sizeof(ejectMedium), TScsiPassThrough::EDirection::None, nullptr, 0, nullptr);
}

} // namespace

bool RetryWhileBusy(const std::function<int()>& attempt, int attempts, std::chrono::milliseconds pause)
{
    // The pause lies between tries, not after the last: 20 attempts at 250 ms wait 19 times, at
    // least 4.75 seconds in all. With attempts at 0 nothing is run and the result is false.
    for (int i = 0; i < attempts; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(pause);
        const int error = attempt();
        if (error == 0)
            return true;
        if (error != EBUSY)
            return false;
    }
    return false;
}

bool UnmountDrive(const std::function<int()>& direct, const std::function<int()>& service, int attempts,
                  std::chrono::milliseconds pause, bool* byService)
{
    *byService = false;
    // *byService doubles as the memory between tries. After the first EPERM the service is called
    // within the same try, and every later try goes straight to it. The flag is also set when the
    // service then fails, so it says who unmounted only together with a true result.
    const auto once = [&direct, &service, byService] {
        if (*byService)
            return service();
        const int error = direct();
        if (error != EPERM)
            return error;
        *byService = true;
        return service();
    };
    return RetryWhileBusy(once, attempts, pause);
}

EEjectOutcome EjectRemovableDrive(char letter)
{
    TDrive drive;
    if (!FindRemovableDrive(letter, &drive))
        return EEjectOutcome::Failed;
    // Without a source nothing is mounted on the folder, so there is nothing to unmount.
    if (drive.source.empty())
        return EEjectOutcome::ReadyToRemove;
    // The disk is opened before the unmount: afterwards the drive is gone from the mount table.
    std::unique_ptr<TScsiPassThrough> disk = OpenDriveScsi(letter);
    const std::string root = drive.root;
    const std::string source = drive.source;
    bool byService = false;
    // Flags of 0 ask for a plain unmount, neither forced nor lazy, so open files give EBUSY and
    // lead to another try.
    if (!UnmountDrive([&root] { return umount2(root.c_str(), 0) == 0 ? 0 : errno; },
                      [&source] { return UdisksUnmount(source); }, kUnmountAttempts, kUnmountPause, &byService))
        return EEjectOutcome::Failed;
    if (disk && AllowRemovalAndEject(*disk))
        return EEjectOutcome::Ejected;
    // Power off is tried only if the service did the unmount. If it is not tried or fails, the
    // drive is still unmounted, hence ready to remove.
    return byService && UdisksPowerOff(source) ? EEjectOutcome::Ejected : EEjectOutcome::ReadyToRemove;
}

} // namespace platform
