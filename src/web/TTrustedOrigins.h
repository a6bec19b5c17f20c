#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The origins whose pages may use the script bridge, read once from server.ini: full origins
// (the "homeserver" origin plus [config] trustedOrigins) and ISLI origins (the "isliserver"
// origin plus [config] isliOrigins). Entries are space-separated scheme://host[:port], http(s)
// only; anything else is ignored with a warning.
class TTrustedOrigins
{
public:
    static TTrustedOrigins FromSettings();
    TTrustedOrigins() = default;
    TTrustedOrigins(const QString& fullEntries, const QString& isliEntries);

    // Scheme, host and port equal, default ports filled in; http(s) only.
    static bool SameOrigin(const QUrl& a, const QUrl& b);
    // "scheme://host:port" with the default port filled in; empty for anything but http(s).
    static QString OriginOf(const QUrl& url);

    bool IsFull(const QUrl& url) const;
    bool IsIsli(const QUrl& url) const;
    // A script run at document creation in every frame: it removes the channel transport
    // from any document whose origin is not listed, before the page's own scripts run.
    QString GateScript() const;

    // [config] payDomain; empty matches nothing.
    static QString PayDomain();

private:
    static void AddEntries(QList<QUrl>& list, const QString& entries);
    static bool ListContains(const QList<QUrl>& list, const QUrl& url);

    QList<QUrl> m_full;
    QList<QUrl> m_isli;
};
