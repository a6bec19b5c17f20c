/*
 * Maps book keys to PDF files on disk and names the cache file of a key that has none yet. Entries
 * come from Register or from a scan of the runtime folder, while new cache files belong in a
 * separate folder under the application data. The map is held in memory only and has no lock, so
 * callers on several threads must take turns.
 */
#include "pdf/TPdfCacheFileIndex.h"

#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TPdfCacheFileIndex::TPdfCacheFileIndex()
{
    EnsureFolder();
}

TPdfCacheFileIndex* TPdfCacheFileIndex::Instance()
{
    static TPdfCacheFileIndex index;
    return &index;
}

void TPdfCacheFileIndex::EnsureFolder()
{
    // An empty folder means not set up yet, so a later call tries again after a failure to find
    // the base.
    if (!mFolder.isEmpty())
        return;
    // Without an application-data folder there is no cache, rather than one at the root.
    const QString base = QString::fromStdString(platform::AppDataDir());
    if (base.isEmpty())
        return;
    mFolder = base + QStringLiteral("/PDFReaderCache");
    QDir().mkpath(mFolder);
}

QString TPdfCacheFileIndex::ScanFolder()
{
    const QString base = QString::fromStdString(platform::PrivateRuntimeDir());
    return base.isEmpty() ? QString() : base + QStringLiteral("/PDFReader");
}

void TPdfCacheFileIndex::ScanTempFolder()
{
    if (ScanFolder().isEmpty())
        return;
    const QFileInfoList entries =
        QDir(ScanFolder()).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& info : entries) {
        if (!info.isFile() || info.isSymLink())
            continue;
        qDebug().noquote() << QStringLiteral("pdfFile.suffix():%1").arg(info.suffix());
        // The key is the name without its last suffix: "a.b.pdf" is filed under "a.b". An entry
        // already under that key is replaced.
        if (info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
            mFiles.insert(info.completeBaseName(), info.absoluteFilePath());
    }
}

bool TPdfCacheFileIndex::Register(const QString& key, const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    mFiles.insert(key, path);
    return true;
}

bool TPdfCacheFileIndex::Lookup(const QString& key, QString& path) const
{
    // On a miss the caller's path stays untouched.
    const auto it = mFiles.constFind(key);
    if (it == mFiles.constEnd())
        return false;
    path = it.value();
    return true;
}

bool TPdfCacheFileIndex::Contains(const QString& key) const
{
    return mFiles.contains(key);
}

bool TPdfCacheFileIndex::Exists(const QString& key) const
{
    // Unlike Contains, this also asks the disk, as a mapped file may have been deleted since.
    QString path;
    return Lookup(key, path) && QFileInfo::exists(path);
}

QString TPdfCacheFileIndex::CachePath(const QString& key) const
{
    // A mapped path wins and is returned without a look at the disk.
    const QString mapped = mFiles.value(key);
    if (!mapped.isEmpty())
        return mapped;
    if (mFolder.isEmpty())
        return QString();
    // Both values go in with one arg call, so a "%2" inside the folder name is not taken for a
    // placeholder.
    return QStringLiteral("%1/%2.pdf").arg(mFolder, QString::fromLatin1(Md5Hex(key)));
}

QByteArray TPdfCacheFileIndex::Md5Hex(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex();
}

void TPdfCacheFileIndex::RemoveAll()
{
    // Deletes every mapped file wherever it lies, including those registered from outside the
    // cache folder. Files without an entry stay.
    for (const QString& path : qAsConst(mFiles)) {
        if (QFileInfo::exists(path))
            QFile::remove(path);
    }
    mFiles.clear();
}
