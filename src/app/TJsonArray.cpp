/*
 * Converts the held array to compact JSON text and back; parsing goes through a local document, so
 * the member changes only after both checks pass.
 */
#include "app/TJsonArray.h"

#include <QJsonDocument>
#include <QJsonParseError>

TJsonArray::~TJsonArray() = default;

QByteArray TJsonArray::ToJson()
{
    return QJsonDocument(m_jsonArray).toJson(QJsonDocument::Compact);
}

bool TJsonArray::FromJson(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return false;
    m_jsonArray = document.array();
    return true;
}
