/*
 * Guards an input's lifetime with a gate that counts the engine calls inside it, and gives the
 * optional parts of the interface their defaults.
 */
#include "libplayer/av/MediaIO.h"

namespace AV {

MediaIO::MediaIO(QObject* parent) : QObject(parent) {}

MediaIO::~MediaIO()
{
    // Virtual calls no longer reach the derived class here, so an input whose reads block must
    // have closed the gate earlier; this call then returns at once.
    closeGate();
}

void MediaIO::closeGate()
{
    m_gate->Close(this);
}

bool MediaIO::Gate::Enter()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_closed)
        return false;
    ++m_inside;
    return true;
}

void MediaIO::Gate::Leave()
{
    std::lock_guard<std::mutex> lock(m_lock);
    --m_inside;
    m_left.notify_all();
}

void MediaIO::Gate::Close(MediaIO* io)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_closed)
            return;
        m_closed = true;
    }
    // Called without m_lock, which a woken read needs in order to leave.
    if (io)
        io->cancelRead();
    std::unique_lock<std::mutex> lock(m_lock);
    m_left.wait(lock, [this]() { return m_inside == 0; });
}

void MediaIO::setUrl(const QString& url)
{
    if (m_url == url)
        return;
    m_url = url;
    onUrlChanged();
}

const QStringList& MediaIO::protocols() const
{
    static const QStringList kNone;
    return kNone;
}

qint64 MediaIO::write(const char* /*data*/, qint64 /*maxSize*/)
{
    return 0;
}

} // namespace AV
