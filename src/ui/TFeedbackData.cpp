/*
 * Turns the feedback fields into JSON by copying them into the inherited m_jsonObject and letting
 * TJsonObject serialize it.
 */
#include "ui/TFeedbackData.h"

// Call it after the fields are set. Inserting an existing key replaces its value, so a repeated
// call gives the current fields; empty strings are written too.
QByteArray TFeedbackData::ToJson()
{
    m_jsonObject.insert(QStringLiteral("name"), name);
    m_jsonObject.insert(QStringLiteral("phone"), phone);
    m_jsonObject.insert(QStringLiteral("source"), source);
    m_jsonObject.insert(QStringLiteral("string"), string);
    m_jsonObject.insert(QStringLiteral("qqnumber"), qqnumber);
    m_jsonObject.insert(QStringLiteral("mail"), mail);
    m_jsonObject.insert(QStringLiteral("resolution"), resolution);
    m_jsonObject.insert(QStringLiteral("disksize"), disksize);
    m_jsonObject.insert(QStringLiteral("cptbrand"), cptbrand);
    m_jsonObject.insert(QStringLiteral("mac"), mac);
    m_jsonObject.insert(QStringLiteral("os"), os);
    m_jsonObject.insert(QStringLiteral("version"), version);
    m_jsonObject.insert(QStringLiteral("other"), other);
    m_jsonObject.insert(QStringLiteral("osstring"), osstring);
    m_jsonObject.insert(QStringLiteral("type"), type);
    return TJsonObject::ToJson();
}
