/*
 * Puts the three request members into the inherited JSON object just before the base class
 * serialises it; a repeated call overwrites them.
 */
#include "app/TFetchTicketRequestData.h"

#include "app/TCommonApp.h"

QByteArray TFetchTicketRequestData::ToJson()
{
    m_jsonObject.insert(QStringLiteral("expTime"), 60000);
    m_jsonObject.insert(QStringLiteral("subject"), m_subject);
    m_jsonObject.insert(QStringLiteral("systemId"), TCommonApp::Instance()->GetSystemId());
    return TJsonObject::ToJson();
}
