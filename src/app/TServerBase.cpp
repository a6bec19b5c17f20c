#include "app/TServerBase.h"

namespace {

int PortOf(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https"))
        return url.port(443);
    if (url.scheme() == QLatin1String("http"))
        return url.port(80);
    return url.port();
}

} // namespace

bool TServerBase::SameOrigin(const QUrl& a, const QUrl& b)
{
    return !a.host().isEmpty() && a.scheme() == b.scheme() && a.host() == b.host() && PortOf(a) == PortOf(b);
}

bool TServerBase::Contains(const QString& base, const QUrl& url)
{
    const QUrl baseUrl(base.trimmed(), QUrl::StrictMode);
    if (base.trimmed().isEmpty() || !baseUrl.isValid() || baseUrl.host().isEmpty() || !url.isValid())
        return false;
    if (!SameOrigin(baseUrl, url))
        return false;
    QString basePath = baseUrl.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
    const QString path = url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
    if (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    return path == basePath || path.startsWith(basePath + QLatin1Char('/')) || (basePath.isEmpty() && path.isEmpty());
}
