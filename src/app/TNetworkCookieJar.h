#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

// The cookie jar of the preview requests' access manager, opened up so its cookies can be listed.
class TNetworkCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> GetAllCookies() const { return allCookies(); }
};
