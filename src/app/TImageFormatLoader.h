#pragma once

#include <memory>

class QThread;

// Qt opens every image-format plug-in at the first image it reads or writes, asking each whether it
// handles it; with the desktop's plug-ins that is a few dozen libraries. This opens them on a
// thread of its own while the start goes on, so that the window's first icons do not wait for
// all of them. Reading images meanwhile is safe: Qt's plug-in loader serialises, and hands every
// plug-in to the GUI thread.
class TImageFormatLoader
{
public:
    TImageFormatLoader();
    // Waits for the thread.
    ~TImageFormatLoader();
    TImageFormatLoader(const TImageFormatLoader&) = delete;
    TImageFormatLoader& operator=(const TImageFormatLoader&) = delete;

private:
    std::unique_ptr<QThread> m_thread;
};
