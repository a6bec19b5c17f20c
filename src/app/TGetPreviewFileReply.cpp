/*
 * Turns the body collected by the base class into preview entries. ParseResult is meant to run
 * after the finished signal, and the getters then serve what it stored.
 */
#include "app/TGetPreviewFileReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

TGetPreviewFileReply* TGetPreviewFileReply::Create(QNetworkReply* reply)
{
    return reply ? new TGetPreviewFileReply(reply) : nullptr;
}

TGetPreviewFileReply::TGetPreviewFileReply(QNetworkReply* reply) : THttpReply(reply) {}

bool TGetPreviewFileReply::ParseResult()
{
    StopTimer();
    const QJsonDocument document = QJsonDocument::fromJson(m_body);
    // Cleared before the check so that a failed parse never leaves entries of an earlier one.
    m_previewList.clear();
    if (!document.isObject())
        return false;
    const QJsonObject root = document.object();
    // The time-out answer uses this member as well, with "333333", which GetErrorMessage turns
    // into text.
    m_resultCode = root.value(QStringLiteral("retCode")).toString();
    const QJsonArray items = root.value(QStringLiteral("previewLists")).toArray();
    for (const QJsonValue& value : items) {
        // An element that is not an object still adds an entry, with four empty strings.
        const QJsonObject item = value.toObject();
        TPreviewFileItem entry;
        entry.fileID = item.value(QStringLiteral("fileID")).toString();
        entry.filePath = item.value(QStringLiteral("filePath")).toString();
        entry.fileName = item.value(QStringLiteral("fileName")).toString();
        entry.key = item.value(QStringLiteral("key")).toString();
        m_previewList.append(entry);
    }
    return true;
}
