/*
 * Puts a lock in front of Qt's cookie jar operations and leaves the storing and matching of
 * cookies to the base class. The overrides share the one lock, so a lookup from one download
 * thread never sees the list half changed by another.
 */
#include "libplayer/TNetworkCookieJar.h"

namespace libplayer {

TNetworkCookieJar::TNetworkCookieJar(QObject* parent) : QNetworkCookieJar(parent) {}

QList<QNetworkCookie> TNetworkCookieJar::cookiesForUrl(const QUrl& url) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return QNetworkCookieJar::cookiesForUrl(url);
}

// Qt's version calls the virtual insertCookie for the cookies it accepts, so this thread takes the
// lock again there.
bool TNetworkCookieJar::setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
}

bool TNetworkCookieJar::insertCookie(const QNetworkCookie& cookie)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return QNetworkCookieJar::insertCookie(cookie);
}

bool TNetworkCookieJar::updateCookie(const QNetworkCookie& cookie)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return QNetworkCookieJar::updateCookie(cookie);
}

bool TNetworkCookieJar::deleteCookie(const QNetworkCookie& cookie)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return QNetworkCookieJar::deleteCookie(cookie);
}

} // namespace libplayer
