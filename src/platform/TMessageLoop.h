#pragma once

#include "platform/TMountWatch.h"

namespace platform {

// The main thread's message loop of a windowless program: it waits for a close request posted by
// another thread, SIGTERM or SIGINT, or a change of the mount table (a drive came or went).
// Open() blocks SIGTERM and SIGINT for the calling thread, so it must run before any other thread
// starts (threads inherit the mask and the signals then reach only the loop).
class TMessageLoop
{
public:
    enum class EEvent { Close, Signal, MountsChanged, Failed };

    TMessageLoop() = default;
    ~TMessageLoop();
    TMessageLoop(const TMessageLoop&) = delete;
    TMessageLoop& operator=(const TMessageLoop&) = delete;

    bool Open();
    // Stops watching the mount table; close requests and signals still arrive.
    void StopMountWatch();
    void Close();
    // Blocks until the next event; *signalNumber is set for EEvent::Signal.
    EEvent Wait(int* signalNumber);
    // Any thread, also a signal handler: the loop's next Wait returns EEvent::Close.
    void PostClose();

private:
    int m_signalFd = -1;
    int m_pipeRead = -1;
    int m_pipeWrite = -1;
    TMountWatch m_mounts;
};

} // namespace platform
