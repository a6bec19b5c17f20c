/*
 * Trims the log folder on a thread of its own. run() reads the folder from TZAVDir, so the folder
 * texts must have been built before the thread starts; otherwise it ends without touching
 * anything. Folders are trimmed first, then files, each against its own limit, so up to ten of
 * both can remain. Both passes collect names in a QMap keyed by age and let Oldest() choose which
 * to delete.
 */
#include "libcoretools/RemoveExpiredLogWorker.h"

#include "libcoretools/TZAVDir.h"
#include "libcoretools/TZAVSupportImpl.h"
#include "libcoretools/TZAVTreeRemover.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

namespace {
constexpr int kKept = 10;

// QMap iterates in ascending key order, so the first entries are the oldest. With 13 entries extra
// is 3 and the first three names are returned; with 8 it is -2, the loop never starts and nothing
// is deleted.
template <typename TKey> QStringList Oldest(const QMap<TKey, QString>& byAge)
{
    QStringList oldest;
    const int extra = byAge.size() - kKept;
    for (auto it = byAge.cbegin(); it != byAge.cend() && oldest.size() < extra; ++it)
        oldest.append(it.value());
    return oldest;
}
} // namespace

void RemoveExpiredLogWorker::run()
{
    const QString logDir = TZAVDir::GetDirLog();
    if (logDir.isEmpty())
        return;
    RemoveOldFolders(logDir);
    RemoveOldFiles(logDir, TZAVSupportImpl::Param().application);
}

void RemoveExpiredLogWorker::RemoveOldFolders(const QString& logDir)
{
    static const QRegularExpression dated(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})$"));
    QMap<QDate, QString> byDate;
    // Links to folders are listed too, so a planted one goes as a link.
    for (const QString& name : QDir(logDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (dated.match(name).hasMatch())
            byDate.insert(QDate::fromString(name, QStringLiteral("yyyy-MM-dd")), name);
    }
    TZAVTreeRemover::TOptions options;
    options.withHidden = true;
    for (const QString& name : Oldest(byDate)) {
        // The log folder text ends with "/", so the bare name can be appended directly.
        TZAVTreeRemover::Remove(logDir + name, options);
        qInfo().noquote() << "RemoveExpiredLogWorker::run Remove log folder: " << name;
    }
}

void RemoveExpiredLogWorker::RemoveOldFiles(const QString& logDir, const QString& application)
{
    static const QRegularExpression dated(QStringLiteral("^(.*)(\\d{4}-\\d{2}-\\d{2}.log)$"));
    QMap<QDateTime, QString> byTime;
    for (const QFileInfo& file : QDir(logDir).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
        const QRegularExpressionMatch match = dated.match(file.fileName());
        // Only files whose whole text before the date equals the application name count: for
        // "Demo", "Demo2024-01-05.log" qualifies and "Demo22024-01-05.log" does not.
        if (!match.hasMatch() || match.captured(1) != application || match.captured(2).isEmpty())
            continue;
        // Not every file system records a birth time.
        const QDateTime born = file.birthTime();
        byTime.insert(born.isValid() ? born : file.lastModified(), file.fileName());
    }
    for (const QString& name : Oldest(byTime)) {
        QFile::remove(logDir + name);
        qInfo().noquote() << "RemoveExpiredLogWorker::run Remove log file: " << name;
    }
}
