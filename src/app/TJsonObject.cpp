/*
 * Converts the held object to compact JSON text and back, assigning the member only once the text
 * has parsed and its top level is an object.
 */
#include "app/TJsonObject.h"

#include <QJsonDocument>
#include <QJsonParseError>

TJsonObject::~TJsonObject() = default;

QByteArray TJsonObject::ToJson()
{
    return QJsonDocument(m_jsonObject).toJson(QJsonDocument::Compact);
}

bool TJsonObject::FromJson(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    m_jsonObject = document.object();
    return true;
}
