/*
 * Carries signals from a handler into the Qt event loop through a socket pair: OnSignal writes the
 * number to one end, and a notifier on the other runs OnReadable, which emits it. The descriptors
 * are process-wide because a signal handler has no object to work with. They also mark whether an
 * instance is active.
 */
#include "platform/qt/TTerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
int g_signalFds[2] = {-1, -1};
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe calls here: the event loop does the rest.
void OnSignal(int number)
{
    const char byte = static_cast<char>(number);
    const ssize_t ignored = write(g_signalFds[1], &byte, 1);
    (void)ignored;
}
} // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent)
{
    // A descriptor of 0 or more means another instance is active; this one then installs nothing.
    if (g_signalFds[0] >= 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalFds) != 0)
        return;
    m_notifier = new QSocketNotifier(g_signalFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TTerminationSignals::OnReadable);
    struct sigaction action {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        sigaction(number, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals()
{
    if (!m_notifier)
        return;
    // The handlers go first, so that none writes to a closed descriptor.
    for (int number : kSignals)
        std::signal(number, SIG_DFL);
    delete m_notifier;
    close(g_signalFds[0]);
    close(g_signalFds[1]);
    g_signalFds[0] = g_signalFds[1] = -1;
}

void TTerminationSignals::OnReadable()
{
    char buffer[16];
    int number = 0;
    ssize_t n = 0;
    // Empties the non-blocking socket and keeps the last number: SIGINT followed by SIGTERM before
    // this runs gives one emission, for SIGTERM.
    while ((n = read(g_signalFds[0], buffer, sizeof(buffer))) > 0)
        number = buffer[n - 1];
    emit SigSignalled(number);
}

} // namespace platform
