#pragma once

namespace platform {

// What a cancellable read came to.
enum class EReadResult { Data, Cancelled, Failed };

// Wakes a thread that waits for a descriptor to become readable (an eventfd beside it in poll()).
// Once signalled it stays signalled: it is meant for ending a reader for good.
class TWakeEvent
{
public:
    enum class EWait { Readable, Woken, TimedOut, Failed };

    TWakeEvent();
    ~TWakeEvent();
    TWakeEvent(const TWakeEvent&) = delete;
    TWakeEvent& operator=(const TWakeEvent&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    void Signal();
    bool IsSignalled() const;
    // Waits until fd is readable (or hung up: the read then reports it), the event is signalled
    // or timeoutMs passes (-1: no limit). fd -1 waits for the event or the time only.
    EWait WaitReadable(int fd, int timeoutMs) const;
    // Waits without limit until fd has data (Data) or the event is signalled (Cancelled).
    EReadResult WaitForData(int fd) const;

private:
    int m_fd = -1;
};

} // namespace platform
