/*
 * Stores the remote file's length and validators as compact JSON and later compares them with
 * fresh ones. Writing and matching both build the object through RecordOf, so the two cannot
 * differ in form.
 */
#include "library/TDownloadSideFile.h"

#include "platform/PlainFiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr std::size_t kMaxSize = 64 * 1024;

QJsonObject RecordOf(const THttpDownloadInfo& info)
{
    // As text the length keeps every digit, where a double is exact only up to 2^53.
    return {{QStringLiteral("length"), QString::number(info.contentLength)},
            {QStringLiteral("eTag"), info.eTag},
            {QStringLiteral("lastModified"), info.lastModified}};
}

std::string Native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

QString TDownloadSideFile::PathFor(const QString& targetPath)
{
    return targetPath + QStringLiteral(".down.info");
}

bool TDownloadSideFile::Write(const QString& path, const THttpDownloadInfo& info)
{
    return platform::ReplaceFile(Native(path),
                                 QJsonDocument(RecordOf(info)).toJson(QJsonDocument::Compact).toStdString());
}

bool TDownloadSideFile::Matches(const QString& path, const THttpDownloadInfo& info)
{
    std::string content;
    // A missing, unreadable or oversized file is no match.
    if (platform::ReadBoundedFile(Native(path), kMaxSize, &content) != platform::EBoundedRead::Read)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(content));
    // Whole objects are compared, so an extra or absent key also fails.
    return document.isObject() && document.object() == RecordOf(info);
}

void TDownloadSideFile::Remove(const QString& path)
{
    platform::RemoveFile(Native(path));
}
