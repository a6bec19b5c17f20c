/*
 * Keeps the mount table open for polling; the descriptor in m_fd is the only state, and -1 marks
 * it closed.
 */
#include "platform/DriveLetters.h"
#include "platform/TMountWatch.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

TMountWatch::~TMountWatch()
{
    Close();
}

bool TMountWatch::Open()
{
    // A second Open keeps the descriptor already held, so nothing leaks.
    if (m_fd < 0)
        m_fd = open(MountTablePath().c_str(), O_RDONLY | O_CLOEXEC);
    return m_fd >= 0;
}

void TMountWatch::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

} // namespace platform
