/*
 * Turns space-separated configuration text into two lists of web origins and tells whether a URL
 * belongs to one of them. FromSettings joins each server address with its extra entries,
 * AddEntries filters them, and IsFull and IsIsli compare through ListContains. GateScript writes
 * the same two lists into a script for the page side. The lists are filled only by the constructor
 * that takes entries, so a default-constructed object matches nothing.
 */
#include "web/TTrustedOrigins.h"

#include "app/TCommonApp.h"
#include "app/TServerBase.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

int DefaultPort(const QString& scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

bool IsWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

TTrustedOrigins TTrustedOrigins::FromSettings()
{
    TCommonApp* app = TCommonApp::Instance();
    QString full = app->GetHomeServer();
    // The space keeps the server address and the first extra entry apart. If the setting is empty
    // it does no harm, because AddEntries skips empty parts.
    full += QLatin1Char(' ') + app->ServerConfig(QStringLiteral("trustedOrigins"));
    QString isli = app->GetIsliServer();
    isli += QLatin1Char(' ') + app->ServerConfig(QStringLiteral("isliOrigins"));
    return TTrustedOrigins(full, isli);
}

TTrustedOrigins::TTrustedOrigins(const QString& fullEntries, const QString& isliEntries)
{
    AddEntries(m_full, fullEntries);
    AddEntries(m_isli, isliEntries);
}

void TTrustedOrigins::AddEntries(QList<QUrl>& list, const QString& entries)
{
    const QStringList parts = entries.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& entry : parts) {
        const QUrl url(entry, QUrl::StrictMode);
        // An entry without a scheme or with another scheme than http and https is skipped, and the
        // rest of the list is still read. A path does not disqualify an entry; GateScript strips
        // it.
        if (!url.isValid() || !IsWebScheme(url.scheme()) || url.host().isEmpty()) {
            qWarning() << "TTrustedOrigins::AddEntries ignored origin" << entry;
            continue;
        }
        list.append(url);
    }
}

bool TTrustedOrigins::SameOrigin(const QUrl& a, const QUrl& b)
{
    // Testing a alone is enough, because an equal origin has the same scheme.
    return IsWebScheme(a.scheme()) && TServerBase::SameOrigin(a, b);
}

QString TTrustedOrigins::OriginOf(const QUrl& url)
{
    if (!IsWebScheme(url.scheme()) || url.host().isEmpty())
        return QString();
    return QStringLiteral("%1://%2:%3").arg(url.scheme(), url.host()).arg(url.port(DefaultPort(url.scheme())));
}

bool TTrustedOrigins::ListContains(const QList<QUrl>& list, const QUrl& url)
{
    for (const QUrl& origin : list) {
        if (SameOrigin(origin, url))
            return true;
    }
    return false;
}

bool TTrustedOrigins::IsFull(const QUrl& url) const
{
    return ListContains(m_full, url);
}

bool TTrustedOrigins::IsIsli(const QUrl& url) const
{
    return ListContains(m_isli, url);
}

QString TTrustedOrigins::GateScript() const
{
    // location.origin leaves a default port out, so both spellings are listed.
    QJsonArray origins;
    for (const QList<QUrl>* list : {&m_full, &m_isli}) {
        for (const QUrl& url : *list) {
            origins.append(OriginOf(url));
            origins.append(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                        | QUrl::RemoveUserInfo | QUrl::StripTrailingSlash)
                               .toString());
        }
    }
    // Compact JSON of an array of strings is also a JavaScript array literal with its quotes
    // escaped, so it can be put into the script as it is.
    const QString list = QString::fromUtf8(QJsonDocument(origins).toJson(QJsonDocument::Compact));
    // o is the list, l the document's origin and p the same origin with its port spelled out. On
    // https without a port, p is l plus ":443"; a match of either leaves window.qt alone.
    // Otherwise the transport is deleted and window.qt is cleared too, and the try block lets the
    // second step run even if the delete throws.
    return QStringLiteral("(function(){var o=%1;var l=window.location.origin;"
                          "var p=window.location.port?l:l+':'+(window.location.protocol==='https:'?'443':'80');"
                          "if(o.indexOf(l)<0&&o.indexOf(p)<0&&window.qt){try{delete window.qt.webChannelTransport;}"
                          "catch(e){}window.qt=undefined;}})();")
        .arg(list);
}

QString TTrustedOrigins::PayDomain()
{
    return TCommonApp::Instance()->ServerConfig(QStringLiteral("payDomain")).trimmed();
}
