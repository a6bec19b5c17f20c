#pragma once

#include <QString>
#include <QUrl>

// Whether a URL lies under a configured server base address: scheme, host and port equal
// (default ports filled in), no user-info in either, and the path's decoded segments (empty
// ones skipped) begin with the base path's. A path with a "." or ".." segment or an encoded
// slash is outside whatever it looks like. An empty or relative base matches nothing, so
// credentials meant for one server never reach a look-alike host or path.
class TServerBase
{
public:
    static bool Contains(const QString& base, const QUrl& url);
    // Scheme, host and port equal, default ports filled in; false when a has no host.
    static bool SameOrigin(const QUrl& a, const QUrl& b);
};
