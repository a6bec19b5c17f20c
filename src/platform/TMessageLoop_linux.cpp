/*
 * Merges close requests, signals and mount changes into one poll call. PostClose writes to a pipe
 * and signalfd makes signals readable, so Wait can treat them all as descriptors. Events that are
 * ready together are returned one per call, close requests first.
 */
#include "platform/TMessageLoop.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {
namespace {

void CloseFd(int* fd)
{
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

} // namespace

TMessageLoop::~TMessageLoop()
{
    Close();
}

bool TMessageLoop::Open()
{
    // The signal descriptor marks the loop as open; a second Open changes nothing.
    if (m_signalFd >= 0)
        return true;
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    int pipeFds[2] = {-1, -1};
    // Blocked signals stay pending for signalfd instead of ending the program. The non-blocking
    // pipe lets the drain loop in Wait stop when empty and keeps PostClose from hanging when full.
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0 || pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_pipeRead = pipeFds[0];
    m_pipeWrite = pipeFds[1];
    m_signalFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    // The result is not checked: without a mount watch the loop still serves the other two
    // sources.
    m_mounts.Open();
    if (m_signalFd < 0) {
        Close();
        return false;
    }
    return true;
}

void TMessageLoop::StopMountWatch()
{
    m_mounts.Close();
}

void TMessageLoop::Close()
{
    CloseFd(&m_signalFd);
    m_mounts.Close();
    CloseFd(&m_pipeRead);
    CloseFd(&m_pipeWrite);
}

TMessageLoop::EEvent TMessageLoop::Wait(int* signalNumber)
{
    *signalNumber = 0;
    for (;;) {
        pollfd fds[3] = {{m_pipeRead, POLLIN, 0}, {m_signalFd, POLLIN, 0}, {m_mounts.PollDescriptor(), POLLPRI, 0}};
        if (m_signalFd < 0)
            return EEvent::Failed;
        // With a count of 2, poll skips the mount entry and its revents stays 0.
        int n = poll(fds, m_mounts.IsOpen() ? 3 : 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return EEvent::Failed;
        if (fds[0].revents != 0) {
            char drain[64];
            // Several requests posted before this point merge into one Close event.
            while (read(m_pipeRead, drain, sizeof(drain)) > 0) {
            }
            return EEvent::Close;
        }
        signalfd_siginfo info{};
        if (fds[1].revents != 0 && read(m_signalFd, &info, sizeof(info)) == sizeof(info)) {
            *signalNumber = static_cast<int>(info.ssi_signo);
            return EEvent::Signal;
        }
        if (fds[2].revents & (POLLPRI | POLLERR))
            return EEvent::MountsChanged;
    }
}

void TMessageLoop::PostClose()
{
    // A signal handler may interrupt code that is about to read errno, so the value is put back.
    int saved = errno;
    if (m_pipeWrite >= 0) {
        ssize_t ignored = write(m_pipeWrite, "c", 1);
        (void)ignored;
    }
    errno = saved;
}

} // namespace platform
