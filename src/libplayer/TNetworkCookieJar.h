#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <mutex>

namespace libplayer {

// The cookie store that libplayer's access managers share. Each download manager runs its
// access manager on a thread of its own, and Qt's jar takes no lock: every access goes through
// one lock here (recursive, since Qt's jar calls its own virtual operations).
class TNetworkCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    explicit TNetworkCookieJar(QObject* parent = nullptr);

    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url) override;
    bool insertCookie(const QNetworkCookie& cookie) override;
    bool updateCookie(const QNetworkCookie& cookie) override;
    bool deleteCookie(const QNetworkCookie& cookie) override;

private:
    mutable std::recursive_mutex m_lock;
};

} // namespace libplayer
