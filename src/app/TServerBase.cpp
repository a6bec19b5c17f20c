#include "app/TServerBase.h"

#include <QStringList>

namespace {

int PortOf(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https"))
        return url.port(443);
    if (url.scheme() == QLatin1String("http"))
        return url.port(80);
    return url.port();
}

// The decoded, non-empty segments of a URL's path. False when a segment is "." or ".." (also
// encoded) or holds an encoded slash or backslash: a server that decodes them, or merges
// slashes before it resolves dot segments, would see another path than the one compared here.
bool Segments(const QUrl& url, QStringList* out)
{
    const QStringList raw = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& segment : raw) {
        if (segment.contains(QLatin1String("%2f"), Qt::CaseInsensitive)
            || segment.contains(QLatin1String("%5c"), Qt::CaseInsensitive))
            return false;
        const QString decoded = QUrl::fromPercentEncoding(segment.toLatin1());
        if (decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            return false;
        out->append(decoded);
    }
    return true;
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
    if (!baseUrl.userInfo().isEmpty() || !url.userInfo().isEmpty() || !SameOrigin(baseUrl, url))
        return false;
    QStringList baseSegments;
    QStringList segments;
    if (!Segments(baseUrl, &baseSegments) || !Segments(url, &segments) || segments.size() < baseSegments.size())
        return false;
    return segments.mid(0, baseSegments.size()) == baseSegments;
}
