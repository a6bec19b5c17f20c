/*
 * Checks and sends preview-list requests. The next and previous calls first swap the page id in
 * the URL, then all three page calls meet in PostPreviewRequest, which refuses an empty URL or an
 * unfit cookie value before anything is posted. THttpCommon does the posting, and the network
 * reply is wrapped in a TGetPreviewFileReply.
 */
#include "app/TRequestManager.h"

#include "app/TGetPreviewFileReply.h"
#include "app/THttpCommon.h"
#include "app/TInstanceHolder.h"

#include <QDebug>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

namespace {

TInstanceHolder<TRequestManager> g_instance;

// A cookie value may not carry what would end the value or the header (RFC 6265 cookie-octets).
bool IsCookieValue(const QByteArray& value)
{
    for (const char c : value) {
        // Unsigned, so the bytes of non-ASCII UTF-8 text compare as 0x80 and above and fall under
        // the upper bound.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || c == '"' || c == ',' || c == ';' || c == '\\')
            return false;
    }
    return true;
}

} // namespace

TRequestManager* TRequestManager::Instance()
{
    return g_instance.Get([] { return new TRequestManager(); });
}

void TRequestManager::Shutdown()
{
    g_instance.Reset();
}

QString TRequestManager::ChangeReqUrlId(const QString& url, const QString& id)
{
    QUrl parsed(url, QUrl::TolerantMode);
    QUrlQuery query(parsed);
    // Without an "id" there is no page to switch. The empty result makes PostPreviewRequest return
    // null.
    if (!query.hasQueryItem(QStringLiteral("id"))) {
        qWarning() << "TRequestManager::ChangeReqUrlId"
                   << "Request url is not correct";
        return QString();
    }
    // Removes repeated ids too, so exactly one is left: "?id=1&x=2" with id 7 becomes "?x=2&id=7".
    query.removeAllQueryItems(QStringLiteral("id"));
    query.addQueryItem(QStringLiteral("id"), id);
    parsed.setQuery(query);
    return parsed.toString();
}

TGetPreviewFileReply* TRequestManager::GetPreviewFile(const QString& url, const QString& cookieValue)
{
    return PostPreviewRequest(url, cookieValue);
}

TGetPreviewFileReply* TRequestManager::GetNextPreviewFile(const QString& id, const QString&, const QString& url,
                                                          const QString& cookieValue)
{
    // The direction lies only in the id the caller passes; the previous page is fetched the same
    // way.
    return PostPreviewRequest(ChangeReqUrlId(url, id), cookieValue);
}

TGetPreviewFileReply* TRequestManager::GetPrevPreviewFile(const QString& id, const QString&, const QString& url,
                                                          const QString& cookieValue)
{
    return PostPreviewRequest(ChangeReqUrlId(url, id), cookieValue);
}

TGetPreviewFileReply* TRequestManager::PostPreviewRequest(const QString& url, const QString& cookieValue)
{
    if (url.isEmpty())
        return nullptr;
    // Converted before the check, so the bytes tested are the ones put into the cookie.
    const QByteArray value = cookieValue.toUtf8();
    if (!IsCookieValue(value)) {
        qWarning() << "TRequestManager::PostPreviewRequest"
                   << "the session cookie holds characters a cookie may not";
        return nullptr;
    }
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    const QList<QNetworkCookie> cookies{QNetworkCookie(QByteArrayLiteral("JSESSIONID"), value)};
    request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
    return TGetPreviewFileReply::Create(THttpCommon::Instance()->PostForm(request));
}
