/*
 * Converts the path to its file system bytes and leaves the writing to ReplaceFile; an empty path
 * gives false without calling it.
 */
#include "platform/qt/AtomicFile.h"

#include "platform/PlainFiles.h"

#include <QFile>

namespace platform {

bool WriteFileAtomically(const QString& path, const QByteArray& content)
{
    return !path.isEmpty() && ReplaceFile(QFile::encodeName(path).toStdString(), content.toStdString());
}

} // namespace platform
