#pragma once

#include <thread>

// A first start copies server.ini from the defaults beside the program, and the copy waits for
// the disk (on a busy one, most of a second). Made right after the start's first steps, this
// copies it on a thread of its own while the window is built; the window's first need of the
// file finds it there, or (when the thread is late) makes the same copy itself.
class TServerIniCopy
{
public:
    TServerIniCopy();
    // Waits for the copy.
    ~TServerIniCopy();
    TServerIniCopy(const TServerIniCopy&) = delete;
    TServerIniCopy& operator=(const TServerIniCopy&) = delete;

private:
    std::thread m_thread;
};
