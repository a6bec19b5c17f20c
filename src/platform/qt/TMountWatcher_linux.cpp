#include "platform/qt/TMountWatcher.h"

#include <QSocketNotifier>

namespace platform {

TMountWatcher::TMountWatcher(QObject* parent) : QObject(parent)
{
    if (!m_watch.Open())
        return;
    // POLLPRI on the mount table is what Qt reports as an exception.
    m_notifier = new QSocketNotifier(m_watch.PollDescriptor(), QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TMountWatcher::SigMountsChanged);
}

TMountWatcher::~TMountWatcher()
{
    // The notifier goes before the descriptor it watches.
    delete m_notifier;
}

} // namespace platform
