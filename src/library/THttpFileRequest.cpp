/*
 * Sets up TLS, encoding and redirect handling on outgoing requests and reads status, encoding and
 * redirect target back from replies. The functions keep no state. A caller that uses Prepare takes
 * each next URL from RedirectTarget, while PrepareFollowingRedirects leaves the same limits to Qt.
 */
#include "library/THttpFileRequest.h"

#include "app/TSslSettings.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace THttpFileRequest {

void Prepare(QNetworkRequest& request)
{
    if (request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        TSslSettings::Apply(request);
    // Setting this header by hand also keeps Qt from asking for gzip and unpacking the body
    // itself.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
}

void PrepareFollowingRedirects(QNetworkRequest& request)
{
    // The TLS settings are applied whatever the scheme: a redirect may lead to https.
    TSslSettings::Apply(request);
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
}

bool IsHttpUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QUrl RedirectTarget(const QNetworkReply* reply)
{
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isEmpty())
        return QUrl();
    const QUrl from = reply->url();
    // A relative target such as "/b/c.zav" has no scheme or host of its own, so the tests below
    // need the resolved URL.
    const QUrl resolved = from.resolved(target);
    if (!IsHttpUrl(resolved))
        return QUrl();
    if (from.scheme().toLower() == QLatin1String("https") && resolved.scheme().toLower() != QLatin1String("https"))
        return QUrl();
    return resolved;
}

bool IsIdentityBody(const QNetworkReply* reply)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    return encoding.isEmpty() || encoding == "identity";
}

int StatusCode(const QNetworkReply* reply)
{
    // A missing attribute is an invalid QVariant, which converts to 0.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace THttpFileRequest
