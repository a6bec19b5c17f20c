/*
 * Walks the direct entries of one folder and removes those last changed at least the given number
 * of days back, sub-folders with all they hold. Ages are measured against one time taken at the
 * start of run, and the exclusion list is consulted for folders alone.
 */
#include "pdf/TDeleteCacheFileThread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TDeleteCacheFileThread::TDeleteCacheFileThread(QObject* parent, const QString& folder, int days)
    : TDeleteCacheFileThread(parent, folder, QStringList(), days)
{
}

TDeleteCacheFileThread::TDeleteCacheFileThread(QObject* parent, const QString& folder, const QStringList& exclusions,
                                               int days)
    : QThread(parent), mFolder(folder), mExclusions(exclusions), mDays(days)
{
}

namespace {

// Lists may name folders with either separator.
QString Slashed(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

bool TDeleteCacheFileThread::IsExcluded(const QString& path) const
{
    const QString own = Slashed(path);
    for (const QString& excluded : mExclusions) {
        if (Slashed(excluded) == own)
            return true;
    }
    return false;
}

void TDeleteCacheFileThread::run()
{
    if (mFolder.isEmpty() || !QDir(mFolder).exists())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QFileInfoList entries = QDir(mFolder).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries);
    for (const QFileInfo& info : entries) {
        // daysTo counts midnights passed, not full 24-hour spans: a file changed at 23:59
        // yesterday has age 1 at 00:01 today. With mDays 0, today's entries go too.
        const int age = int(info.lastModified().daysTo(now));
        if (age < mDays)
            continue;
        // A link goes as a link: following one to a folder would empty a folder outside the cache.
        if (info.isSymLink()) {
            QFile::remove(info.absoluteFilePath());
        } else if (info.isDir()) {
            // Built from mFolder as given, so an exclusion must spell the folder the same way,
            // apart from the separators.
            const QString path = Slashed(mFolder) + QLatin1Char('/') + info.fileName();
            if (!IsExcluded(path))
                QDir(path).removeRecursively();
        } else if (info.isFile()) {
            QFile::remove(info.absoluteFilePath());
        }
    }
}
