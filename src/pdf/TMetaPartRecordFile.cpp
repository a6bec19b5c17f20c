/*
 * Loads and saves a table of part records as one QDataStream and clears out the expired ones. The
 * path overloads wrap the device overloads, reading through a QFile and writing through a memory
 * buffer. Purge runs the whole round: read the table, take out expired records, delete their files
 * where allowed, write the rest back.
 */
#include "pdf/TMetaPartRecordFile.h"

#include "pdf/TPdfCacheFileIndex.h"
#include "platform/Paths.h"
#include "platform/qt/AtomicFile.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

TMetaPartRecordFile::TMetaPartRecordFile()
{
    // The private runtime folder, not the shared temp folder: a table planted by another user
    // must not steer what Purge deletes.
    const QString base = QString::fromStdString(platform::PrivateRuntimeDir());
    if (!base.isEmpty())
        mFilePath = QDir::toNativeSeparators(base + QStringLiteral("/Metafilet.tmp"));
}

TMetaPartRecordFile* TMetaPartRecordFile::Instance()
{
    static TMetaPartRecordFile file;
    return &file;
}

bool TMetaPartRecordFile::ReadFile(const QString& path, TTable& out)
{
    QFile file(path);
    return ReadFile(&file, out);
}

bool TMetaPartRecordFile::ReadFile(QIODevice* device, TTable& out)
{
    out.clear();
    mError.clear();
    // A device that comes in open is read from where it stands and left open; one opened here is
    // closed again.
    const bool opened = !device->isOpen();
    if (opened && !device->open(QIODevice::ReadOnly)) {
        mError = device->errorString();
        return false;
    }
    QDataStream in(device);
    // The same fixed version as in WriteFile, so the stored layout does not depend on the Qt in
    // use.
    in.setVersion(QDataStream::Qt_5_6);
    in >> out;
    // A table cut short or damaged counts as empty and the call still succeeds; false means that
    // the device did not open.
    if (in.status() != QDataStream::Ok)
        out.clear();
    if (opened)
        device->close();
    return true;
}

// Written aside and renamed: a crash leaves the old table, never half of the new one.
bool TMetaPartRecordFile::WriteFile(const QString& path, const TTable& table)
{
    QBuffer buffer;
    // Serialized into memory in full first, so a stream error returns before the file at path is
    // touched.
    if (!WriteFile(&buffer, table))
        return false;
    if (!platform::WriteFileAtomically(path, buffer.data())) {
        mError = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

bool TMetaPartRecordFile::WriteFile(QIODevice* device, const TTable& table)
{
    mError.clear();
    if (!device->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        mError = device->errorString();
        return false;
    }
    QDataStream out(device);
    out.setVersion(QDataStream::Qt_5_6);
    out << table;
    const bool ok = out.status() == QDataStream::Ok;
    if (!ok)
        mError = device->errorString();
    device->close();
    return ok;
}

bool TMetaPartRecordFile::IsInsideFolder(const QString& path, const QString& folder)
{
    const QFileInfo info(path);
    if (path.isEmpty() || folder.isEmpty() || info.isSymLink() || !info.isFile())
        return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    // Both paths are canonical, so linked folders and ".." are resolved before the comparison. The
    // added slash keeps siblings out: with root /a/cache, /a/cache2/f does not match.
    return !root.isEmpty() && canonical.startsWith(root + QLatin1Char('/'));
}

bool TMetaPartRecordFile::Purge()
{
    TTable table;
    if (mFilePath.isEmpty() || !ReadFile(mFilePath, table))
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    // Keys are gathered first, since removing a record inside the loop would invalidate its
    // iterator.
    QStringList expired;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.value().IsExpired(now))
            expired << it.key();
    }
    const QString folder = TPdfCacheFileIndex::Instance()->Folder();
    for (const QString& key : expired) {
        if (!table.contains(key))
            continue;
        const QString local = table.take(key).LocalPath();
        // A record naming a file outside the cache folder is dropped, its file left alone.
        if (IsInsideFolder(local, folder))
            QFile::remove(local);
    }
    WriteFile(mFilePath, table);
    return true;
}
