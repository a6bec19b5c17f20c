#pragma once

#include <QByteArray>
#include <QString>

// Reads a file that holds a secret (a signing key, credentials) named by a setting: a relative
// path is taken from the Config folder; the file must be a regular file of at most maxSize bytes
// that neither group nor others may read or write (mode 0600). Failures are logged with the
// path only, never with the content.
class TSecretFile
{
public:
    static bool Read(const QString& configuredPath, QByteArray& content, qint64 maxSize = 64 * 1024);
};
