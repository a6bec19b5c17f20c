#pragma once

namespace platform {

// Notice of mounts coming and going: the mount table (DriveLetters.h's MountTablePath) is open
// while watching, and the kernel raises POLLPRI on it at every change. One watch serves devicehub's
// message loop and, through qt/TMountWatcher.h, the main program's device monitor.
class TMountWatch
{
public:
    TMountWatch() = default;
    ~TMountWatch();
    TMountWatch(const TMountWatch&) = delete;
    TMountWatch& operator=(const TMountWatch&) = delete;

    // False when the mount table cannot be opened; there is then nothing to watch.
    bool Open();
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // The descriptor the platform's loops poll for POLLPRI; -1 while closed. Only for platform code.
    int PollDescriptor() const { return m_fd; }

private:
    int m_fd = -1;
};

} // namespace platform
