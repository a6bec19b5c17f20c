#pragma once

#include <QByteArray>
#include <QString>

// The one way the program writes a whole file: a temporary beside it, written and flushed to the
// disk, renamed over the file, the folder flushed after the rename; temporaries that a crash
// left beside it are removed first. A crash at any point leaves the old file or the new one,
// never a part. The file keeps its mode (a new one gets 0666 less the umask).
namespace platform {

bool WriteFileAtomically(const QString& path, const QByteArray& content);

} // namespace platform
