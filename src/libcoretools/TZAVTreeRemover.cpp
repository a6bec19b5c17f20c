/*
 * Empties a folder depth first, then removes it, and judges success by whether the path is still
 * there. An entry that stays also keeps its parent folders, because rmdir takes only an empty
 * folder, so a partial removal shows up in Remove without error codes.
 */
#include "libcoretools/TZAVTreeRemover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool Gone(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link looks missing; the second test catches it.
    return !info.exists() && !info.isSymLink();
}

} // namespace

bool TZAVTreeRemover::Remove(const QString& path, const TOptions& options)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isDir())
        return false;
    // isDir() is also true for a link to a folder. Without this branch Empty would clear the
    // link's target.
    if (info.isSymLink()) {
        QFile::remove(path);
        return Gone(path);
    }
    Empty(path, options);
    QDir().rmdir(path);
    return Gone(path);
}

void TZAVTreeRemover::Empty(const QString& folder, const TOptions& options)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isHidden() && !options.withHidden)
            continue;
        const QString path = entry.filePath();
        // Must precede the isDir() test, or the recursion would enter a linked folder.
        if (entry.isSymLink()) {
            QFile::remove(path);
            continue;
        }
        // Sockets, pipes and devices are left alone like the other unlisted entries.
        if (!entry.isDir() && !entry.isFile())
            continue;
        if (options.writableOnly && !(entry.isReadable() && entry.isWritable()))
            continue;
        if (entry.isDir()) {
            Empty(path, options);
            QDir().rmdir(path);
        } else {
            QFile::remove(path);
        }
    }
}
