#include "libplayer/av/MediaIO.h"

namespace AV {

MediaIO::MediaIO(QObject* parent)
    : QObject(parent)
{
}

MediaIO::~MediaIO() = default;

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
