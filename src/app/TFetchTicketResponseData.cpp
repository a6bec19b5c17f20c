/*
 * Has the base class parse first, then copies three strings out; a numeric resultCode such as 0
 * reads as empty.
 */
#include "app/TFetchTicketResponseData.h"

bool TFetchTicketResponseData::FromJson(const QByteArray& text)
{
    if (!TJsonObject::FromJson(text))
        return false;
    m_data = m_jsonObject.value(QStringLiteral("data")).toString();
    m_resultMsg = m_jsonObject.value(QStringLiteral("resultMsg")).toString();
    m_resultCode = m_jsonObject.value(QStringLiteral("resultCode")).toString();
    return true;
}
