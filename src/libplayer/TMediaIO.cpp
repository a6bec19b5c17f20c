/*
 * Holds what the media inputs share: a default write that stores nothing, two user messages and a
 * URL guarded by a mutex.
 */
#include "libplayer/TMediaIO.h"

#include <QCoreApplication>

namespace libplayer {

TMediaIO::TMediaIO() = default;

TMediaIO::~TMediaIO() = default;

qint64 TMediaIO::write(const char* /*data*/, qint64 /*maxSize*/)
{
    return 0;
}

QString TMediaIO::MissingMediaText()
{
    // The context must match the one the translation is filed under, so it differs from this
    // class's name.
    return QCoreApplication::translate("TNetworkFileIO", "network error or the file is missing");
}

QString TMediaIO::NoSpaceText()
{
    return QCoreApplication::translate("TNetworkFileIO", "No enough space");
}

QString TMediaIO::GetUrl() const
{
    std::lock_guard<std::mutex> lock(m_urlLock);
    return m_url;
}

void TMediaIO::SetUrl(const QString& url)
{
    std::lock_guard<std::mutex> lock(m_urlLock);
    m_url = url;
}

} // namespace libplayer
