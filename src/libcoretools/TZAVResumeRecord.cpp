/*
 * Stores the facts about an unfinished download as a small JSON file beside the partial file and
 * reads them back in a later run. Save writes the record, ResumeOffset loads and compares it to
 * find where to continue, and Remove deletes it. All of them find the file through PathFor, so
 * they must be given the same save path.
 */
#include "libcoretools/TZAVResumeRecord.h"

#include "platform/qt/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr qint64 kMaxRecordBytes = 64 * 1024;
}

QString TZAVResumeRecord::PathFor(const QString& savePath)
{
    return savePath + QStringLiteral(".resume");
}

bool TZAVResumeRecord::Load(const QString& savePath, TZAVResumeRecord& record)
{
    QFile file(PathFor(savePath));
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxRecordBytes)
        return false;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    // Text that is not JSON, a JSON array and an empty object all end up here as an empty object.
    if (object.isEmpty())
        return false;
    record.url = object.value(QStringLiteral("url")).toString();
    record.etag = object.value(QStringLiteral("etag")).toString();
    record.lastModified = object.value(QStringLiteral("lastModified")).toString();
    record.length = object.value(QStringLiteral("length")).toString().toULongLong();
    record.md5 = object.value(QStringLiteral("md5")).toString();
    return !record.url.isEmpty();
}

bool TZAVResumeRecord::Save(const QString& savePath) const
{
    QJsonObject object;
    object.insert(QStringLiteral("url"), url);
    object.insert(QStringLiteral("etag"), etag);
    object.insert(QStringLiteral("lastModified"), lastModified);
    // Stored as text because JSON numbers are commonly read as doubles, which are exact only up to
    // 2^53. Load turns it back with toULongLong, which gives 0 for missing or non-numeric text.
    object.insert(QStringLiteral("length"), QString::number(length));
    object.insert(QStringLiteral("md5"), md5);
    return platform::WriteFileAtomically(PathFor(savePath), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void TZAVResumeRecord::Remove(const QString& savePath)
{
    QFile::remove(PathFor(savePath));
}

quint64 TZAVResumeRecord::ResumeOffset(const QString& savePath, const QString& url, const QString& md5)
{
    TZAVResumeRecord record;
    if (!Load(savePath, record) || record.url != url || record.md5 != md5)
        return 0;
    const QFileInfo file(savePath);
    return file.isFile() ? static_cast<quint64>(file.size()) : 0;
}
