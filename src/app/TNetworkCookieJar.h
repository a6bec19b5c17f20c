#pragma once

#include <QList>
#include <QMutexLocker>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRecursiveMutex>

// The cookie jar of the preview requests' access manager, opened up so its cookies can be listed.
// The viewers' downloads use it from their worker thread as well, so every access is locked
// (recursively: Qt's jar calls its own virtual operations).
class TNetworkCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> GetAllCookies() const
    {
        QMutexLocker lock(&m_mutex);
        return allCookies();
    }
    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override
    {
        QMutexLocker lock(&m_mutex);
        return QNetworkCookieJar::cookiesForUrl(url);
    }
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override
    {
        QMutexLocker lock(&m_mutex);
        return QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    }
    bool insertCookie(const QNetworkCookie& cookie) override
    {
        QMutexLocker lock(&m_mutex);
        return QNetworkCookieJar::insertCookie(cookie);
    }
    bool updateCookie(const QNetworkCookie& cookie) override
    {
        QMutexLocker lock(&m_mutex);
        return QNetworkCookieJar::updateCookie(cookie);
    }
    bool deleteCookie(const QNetworkCookie& cookie) override
    {
        QMutexLocker lock(&m_mutex);
        return QNetworkCookieJar::deleteCookie(cookie);
    }

private:
    mutable QRecursiveMutex m_mutex;
};
