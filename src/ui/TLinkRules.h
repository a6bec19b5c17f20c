#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The checks every "tavelo" link passes before it makes a page or performs an action. A link is
// outside input whatever its source (the program, the command line, a second start, a page).
// Each refusal is logged once with the link's host and the reason.
class TLinkRules
{
public:
    // A query value read pretty-decoded and then percent-decoded once more, so that a value
    // encoded twice arrives as plain text.
    static QString DecodedValue(const QUrl& link, const QString& key);
    // An absolute http or https address with a host.
    static bool IsWebAddress(const QUrl& url);
    // The address lies under one of the configured server addresses (scheme, host and port
    // equal, path under the base); an empty address matches nothing.
    static bool IsConfiguredServerUrl(const QUrl& url);
    // The goods ids of a comma-separated value, empty parts dropped; false when a part is not a
    // goods id (digits only, at most 20).
    static bool SplitGoodsIds(const QString& value, QStringList* ids);
    // The existing folder a "dir" value names ("X:/…" through the drive-letter table), as an
    // absolute path; empty when it names no existing folder.
    static QString LocalFolder(const QString& dir);
    static void Refuse(const QString& host, const QString& reason);
};
